// The launcher's one-shot content digests: CRC-32, SHA-1 and SHA-256 over a memory buffer.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// CRC-32 of zlib, PNG and ZIP (reflected 0xEDB88320, initial and final XOR 0xFFFFFFFF). A length of
// 0 gives 0 without reading `data`.
uint32_t zorvui_crc32_compute(const void* data, size_t length);
// SHA-256 of the buffer into `out` (32 bytes), most significant byte first.
void zorvui_sha256_compute(const void* data, size_t length, uint8_t* out);
// SHA-1 of the buffer into `out` (20 bytes), most significant byte first.
void zorvui_sha1_compute(const void* data, size_t length, uint8_t* out);
// 40 lower-case hexadecimal digits of a 20-byte SHA-1 digest and a NUL into `out` (41 bytes at least).
void zorvui_sha1_hex(const uint8_t* digest, char* out);

}  // extern "C"
