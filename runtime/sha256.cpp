// SHA-256: a portable compression function, with OpenSSL first for whole files.
#include "runtime/sha256.h"

#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr size_t kSha256FileBlock = 1u << 20;

constexpr uint32_t kSha256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t sha256_rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t sha256_load_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Folds `blocks` consecutive 64-byte blocks into the chaining words.
void sha256_compress(uint32_t state[8], const uint8_t* data, size_t blocks) {
    uint32_t w[64];
    while (blocks--) {
        for (int i = 0; i < 16; ++i) {
            w[i] = sha256_load_be32(data + 4 * i);
        }
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = sha256_rotr(w[i - 15], 7) ^ sha256_rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = sha256_rotr(w[i - 2], 17) ^ sha256_rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = h + (sha256_rotr(e, 6) ^ sha256_rotr(e, 11) ^ sha256_rotr(e, 25)) +
                          ((e & f) ^ (~e & g)) + kSha256K[i] + w[i];
            uint32_t t2 = (sha256_rotr(a, 2) ^ sha256_rotr(a, 13) ^ sha256_rotr(a, 22)) +
                          ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
        data += 64;
    }
}

// A read that ended short only because the file ended is not an error.
bool sha256_stream_failed(const std::ifstream& in) { return in.bad() || (in.fail() && !in.eof()); }

struct EvpMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Hashes the rest of the stream with OpenSSL; false when a digest step or the stream fails.
bool sha256_file_evp(std::ifstream& in, std::vector<char>& block, uint8_t digest[32]) {
    std::unique_ptr<EVP_MD_CTX, EvpMdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        return false;
    }
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        if (sha256_stream_failed(in)) {
            return false;
        }
        if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), block.data(), size_t(in.gcount())) != 1) {
            return false;
        }
    }
    unsigned int length = 0;
    return EVP_DigestFinal_ex(ctx.get(), digest, &length) == 1 && length == 32;
}

// Hashes the rest of the stream with the functions of this file.
bool sha256_file_portable(std::ifstream& in, std::vector<char>& block, uint8_t digest[32]) {
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        if (sha256_stream_failed(in)) {
            return false;
        }
        psx_sha256_update(&ctx, block.data(), size_t(in.gcount()));
    }
    psx_sha256_final(&ctx, digest);
    return true;
}

}  // namespace

extern "C" void psx_sha256_init(PsxSha256Context* ctx) {
    static constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(ctx->state, kInitial, sizeof(kInitial));
    ctx->total_bytes = 0;
    std::memset(ctx->buffer, 0, sizeof(ctx->buffer));
    ctx->buffer_bytes = 0;
}

extern "C" void psx_sha256_update(PsxSha256Context* ctx, const void* data, size_t length) {
    if (length == 0) {
        return;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    ctx->total_bytes += length;
    if (ctx->buffer_bytes > 0) {
        size_t take = 64 - size_t(ctx->buffer_bytes);
        if (take > length) {
            take = length;
        }
        std::memcpy(ctx->buffer + ctx->buffer_bytes, p, take);
        ctx->buffer_bytes += take;
        p += take;
        length -= take;
        if (ctx->buffer_bytes < 64) {
            return;
        }
        sha256_compress(ctx->state, ctx->buffer, 1);
        ctx->buffer_bytes = 0;
    }
    size_t whole = length / 64;
    sha256_compress(ctx->state, p, whole);
    p += whole * 64;
    length -= whole * 64;
    std::memcpy(ctx->buffer, p, length);
    ctx->buffer_bytes = length;
}

extern "C" void psx_sha256_final(PsxSha256Context* ctx, uint8_t out[32]) {
    uint64_t bit_length = ctx->total_bytes * 8;
    size_t n = size_t(ctx->buffer_bytes);
    ctx->buffer[n++] = 0x80;
    if (n > 56) {
        std::memset(ctx->buffer + n, 0, 64 - n);
        sha256_compress(ctx->state, ctx->buffer, 1);
        n = 0;
    }
    std::memset(ctx->buffer + n, 0, 56 - n);
    for (int i = 0; i < 8; ++i) {
        ctx->buffer[56 + i] = uint8_t(bit_length >> (56 - 8 * i));
    }
    sha256_compress(ctx->state, ctx->buffer, 1);
    for (int i = 0; i < 8; ++i) {
        out[4 * i + 0] = uint8_t(ctx->state[i] >> 24);
        out[4 * i + 1] = uint8_t(ctx->state[i] >> 16);
        out[4 * i + 2] = uint8_t(ctx->state[i] >> 8);
        out[4 * i + 3] = uint8_t(ctx->state[i]);
    }
}

extern "C" void psx_sha256_compute(const void* data, size_t length, uint8_t out[32]) {
    PsxSha256Context ctx;
    psx_sha256_init(&ctx);
    psx_sha256_update(&ctx, data, length);
    psx_sha256_final(&ctx, out);
}

extern "C" int psx_sha256_file(const char* path, uint8_t out[32]) {
    std::vector<char> stream_buffer(kSha256FileBlock);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(stream_buffer.data(), std::streamsize(stream_buffer.size()));
    in.open(path, std::ios::binary);
    if (!in.is_open()) {
        return 1;
    }
    std::vector<char> block(kSha256FileBlock);
    uint8_t digest[32];
    if (!sha256_file_evp(in, block, digest)) {
        // OpenSSL or a recoverable stream error: start over with the portable code unless the
        // stream itself is broken.
        if (in.bad()) {
            return 2;
        }
        in.clear();
        in.seekg(0);
        if (!in || !sha256_file_portable(in, block, digest)) {
            return 2;
        }
    }
    std::memcpy(out, digest, sizeof(digest));
    return 0;
}

extern "C" void psx_sha256_hex(const uint8_t digest[32], char out[65]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
    out[64] = '\0';
}
