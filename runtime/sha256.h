// SHA-256 (FIPS 180-4): incremental and one-shot hashing, and whole-file hashing.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Caller-owned hashing state; callers allocate it themselves, so the layout is fixed.
struct PsxSha256Context {
    uint32_t state[8];      // chaining words
    uint64_t total_bytes;   // bytes fed so far
    uint8_t buffer[64];     // partial block
    uint64_t buffer_bytes;  // bytes waiting in `buffer`
};

static_assert(sizeof(PsxSha256Context) == 112);
static_assert(offsetof(PsxSha256Context, total_bytes) == 32);
static_assert(offsetof(PsxSha256Context, buffer) == 40);
static_assert(offsetof(PsxSha256Context, buffer_bytes) == 104);

void psx_sha256_init(PsxSha256Context* ctx);
void psx_sha256_update(PsxSha256Context* ctx, const void* data, size_t length);
// Writes the 32-byte digest (each chaining word big-endian). The context must be
// initialised again before it is reused.
void psx_sha256_final(PsxSha256Context* ctx, uint8_t out[32]);
void psx_sha256_compute(const void* data, size_t length, uint8_t out[32]);

// Hashes a whole file in 1 MiB blocks. Returns 0 with the digest in `out`, 1 when the file
// cannot be opened, 2 when reading or hashing fails; `out` is written only on success.
int psx_sha256_file(const char* path, uint8_t out[32]);
// The digest as 64 lower-case hexadecimal digits and a terminating NUL.
void psx_sha256_hex(const uint8_t digest[32], char out[65]);

}  // extern "C"
