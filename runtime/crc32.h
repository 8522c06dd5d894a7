// CRC-32 register update shared by the disc digests.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Advances a reflected CRC-32 register (polynomial 0xEDB88320) over the bytes, with no inversion on
// entry or exit: start from 0xFFFFFFFF and invert the result for the standard CRC-32.
uint32_t crc32_update(uint32_t crc, const void* data, size_t length);

}  // extern "C"
