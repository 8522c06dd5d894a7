// CRC-32 (reflected polynomial 0xEDB88320): the raw register step and the standard checksum.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Advances a raw reflected CRC-32 register over `length` bytes; no inversion on entry or exit.
// Start from 0xFFFFFFFF and invert the final register to get the standard CRC-32; chaining calls
// over consecutive pieces gives the same register as one call over their concatenation.
uint32_t crc32_update(uint32_t crc, const void* data, size_t length);

// The standard CRC-32 (zlib, PNG, ISO-HDLC) of the bytes.
uint32_t crc32_compute(const void* data, size_t length);

}  // extern "C"
