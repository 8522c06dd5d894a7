// The launcher's one-shot content digests: CRC-32, SHA-1 and SHA-256 over a memory buffer.
#include "launcher/setup/content_hashes.h"

#include <array>
#include <cstring>

#include "runtime/sha256.h"

namespace {

// A constant table: no first-call race with the background job.
constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = make_crc_table();

uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

uint32_t load_be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void store_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void sha1_block(uint32_t state[5], const uint8_t* block) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

// Whole blocks, then the rest padded with 0x80, zeros and the bit length (one or two tail blocks).
template <size_t Words>
void digest(uint32_t (&state)[Words], void (*block)(uint32_t*, const uint8_t*), const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t whole = length - length % 64;
    for (size_t at = 0; at < whole; at += 64) block(state, bytes + at);
    uint8_t tail[128] = {};
    const size_t rest = length - whole;
    if (rest > 0) std::memcpy(tail, bytes + whole, rest);
    tail[rest] = 0x80;
    const size_t tail_size = rest >= 56 ? 128 : 64;
    const uint64_t bits = static_cast<uint64_t>(length) * 8;
    for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    block(state, tail);
    if (tail_size == 128) block(state, tail + 64);
}

}  // namespace

extern "C" uint32_t zorvui_crc32_compute(const void* data, size_t length) {
    if (length == 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

extern "C" void zorvui_sha256_compute(const void* data, size_t length, uint8_t* out) {
    psx_sha256_compute(data, length, out);
}

extern "C" void zorvui_sha1_compute(const void* data, size_t length, uint8_t* out) {
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    digest(state, sha1_block, data, length);
    for (int i = 0; i < 5; ++i) store_be32(out + 4 * i, state[i]);
}

extern "C" void zorvui_sha1_hex(const uint8_t* digest, char* out) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 20; ++i) {
        out[2 * i] = kDigits[digest[i] >> 4];
        out[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    out[40] = '\0';
}
