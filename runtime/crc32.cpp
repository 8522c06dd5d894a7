// CRC-32: carry-less multiplication folds 64 bytes per step where the processor has it (PCLMULQDQ),
// and slicing by eight bytes through tables built at compile time takes the rest.
#include "runtime/crc32.h"

#include <smmintrin.h>
#include <wmmintrin.h>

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

// The folding constants of the reflected polynomial: x^(4*128+32), x^(4*128-32), x^(128+32),
// x^(128-32) and x^64 modulo P, then the Barrett quotient and P itself.
alignas(16) constexpr uint64_t kFold4[2] = {0x154442bd4, 0x1c6e41596};
alignas(16) constexpr uint64_t kFold1[2] = {0x1751997d0, 0x0ccaa009e};
alignas(16) constexpr uint64_t kFold64[2] = {0x163cd6124, 0};
alignas(16) constexpr uint64_t kBarrett[2] = {0x1db710641, 0x1f7011641};

// One lane carried 128 bits further (by the distance the constants in `k` stand for), plus the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// Advances the register over `length` bytes, at least 64 and a multiple of 16: four 128-bit lanes
// fold 64 bytes per step, fold into one lane, take the rest 16 bytes at a time, then reduce the
// 128 bits to the 32-bit register.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc32_fold_clmul(uint32_t crc, const uint8_t* p, size_t length) {
    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
    p += 64;
    length -= 64;
    while (length >= 64) {
        x1 = fold(x1, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        x2 = fold(x2, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        x3 = fold(x3, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        x4 = fold(x4, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
        p += 64;
        length -= 64;
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    x1 = fold(x1, k, x2);
    x1 = fold(x1, k, x3);
    x1 = fold(x1, k, x4);
    while (length >= 16) {
        x1 = fold(x1, k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        length -= 16;
    }
    // 128 bits to 64, then to the 32-bit register.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k, 0x10));
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), _mm_srli_si128(x1, 4));
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), k, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}

bool crc32_have_clmul() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return have;
}

}  // namespace

extern "C" uint32_t crc32_update(uint32_t crc, const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (length >= 64 && crc32_have_clmul()) {
        const size_t folded = length & ~size_t(15);
        crc = crc32_fold_clmul(crc, p, folded);
        p += folded;
        length -= folded;
    }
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
