// CHD v5 hunk map: CRC-16, the Huffman-coded compressed map and its entry records.
#pragma once

#include "devices/chd/chd.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chd_map {

// Hunk types of a decoded map entry.
enum : uint8_t {
    kCodec0 = 0,  // compressed with compression[0..3]
    kCodec3 = 3,
    kUncompressed = 4,
    kSelf = 5,    // same data as the hunk numbered `offset`
    kParent = 6,  // data lives in a parent image
    kZero = 7,    // not stored (uncompressed map entry 0): reads as zeros
};

struct Entry {
    uint8_t type;
    uint32_t length;  // compressed bytes (kCodec*), hunk bytes (kUncompressed)
    uint64_t offset;  // file offset, or a hunk number (kSelf), or a unit number (kParent)
    uint16_t crc;     // CRC-16 of the decompressed hunk (compressed maps only)
    bool has_crc;
};

// CRC-16 (polynomial 0x1021, initial value 0xFFFF, not reflected).
uint16_t crc16(const uint8_t* data, size_t length);

// Decodes a compressed map: `header` is the 16-byte map header, `data` the `size` bytes after it.
// The rebuilt 12-byte records are checked against the map's CRC. Fails with CHDERR_INVALID_FILE
// on a malformed stream and CHDERR_DECOMPRESSION_ERROR on a CRC mismatch.
chd_error decode_compressed(const uint8_t header[16], const uint8_t* data, size_t size, uint32_t hunk_count,
                            uint32_t hunk_bytes, uint32_t unit_bytes, std::vector<Entry>& out);

// Builds the entries of an uncompressed map from its big-endian 32-bit hunk numbers.
void decode_uncompressed(const uint8_t* data, uint32_t hunk_count, uint32_t hunk_bytes, std::vector<Entry>& out);

}  // namespace chd_map
