// CRC-32 by slicing eight bytes per step through tables built at compile time.
#include "runtime/crc32.h"

#include <array>

namespace {

using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

// tables[0] is the bytewise table; tables[k][i] advances the register of tables[k - 1][i] by one
// more zero byte, so entry k covers a byte that sits k places before the end of an 8-byte step.
constexpr Crc32Tables crc32_build_tables() {
    Crc32Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        }
        t[0][i] = r;
    }
    for (size_t k = 1; k < 8; ++k) {
        for (size_t i = 0; i < 256; ++i) {
            uint32_t prev = t[k - 1][i];
            t[k][i] = (prev >> 8) ^ t[0][prev & 0xFF];
        }
    }
    return t;
}

// Constant-initialised, so every thread sees complete tables without a one-time initialiser.
constexpr Crc32Tables crc32_tables = crc32_build_tables();

inline uint32_t crc32_load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

extern "C" uint32_t crc32_update(uint32_t crc, const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    const auto& t = crc32_tables;
    while (length >= 8) {
        uint32_t lo = crc ^ crc32_load_le32(p);
        uint32_t hi = crc32_load_le32(p + 4);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length--) {
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

extern "C" uint32_t crc32_compute(const void* data, size_t length) {
    return ~crc32_update(0xFFFFFFFFu, data, length);
}
