// CHD v5 hunk map: CRC-16, the Huffman-coded compressed map and its entry records.
#include "devices/chd/chd_map.h"

#include "devices/chd/chd_huffman.h"

#include <array>

namespace chd_map {
namespace {

// Codes of the compressed map's type stream (values 0-6 are the entry types above).
enum : uint8_t {
    kRleSmall = 7,
    kRleLarge = 8,
    kSelf0 = 9,
    kSelf1 = 10,
    kParentSelf = 11,
    kParent0 = 12,
    kParent1 = 13,
};

struct Crc16Table {
    std::array<uint16_t, 256> v{};
    constexpr Crc16Table() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i << 8;
            for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
            v[i] = uint16_t(c);
        }
    }
};
constexpr Crc16Table kCrc16;

uint64_t be(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

void put_be(uint8_t* p, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = uint8_t(v);
}

}  // namespace

uint16_t crc16(const uint8_t* data, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) crc = uint16_t((crc << 8) ^ kCrc16.v[(crc >> 8) ^ data[i]]);
    return crc;
}

chd_error decode_compressed(const uint8_t header[16], const uint8_t* data, size_t size, uint32_t hunk_count,
                            uint32_t hunk_bytes, uint32_t unit_bytes, std::vector<Entry>& out) {
    const uint64_t first_offset = be(header + 4, 6);
    const uint16_t map_crc = uint16_t(be(header + 10, 2));
    const int length_bits = header[12], self_bits = header[13], parent_bits = header[14];
    if (length_bits > 32 || self_bits > 32 || parent_bits > 32) return CHDERR_INVALID_FILE;

    // 16 type codes of at most 8 bits.
    chd_huffman::BitReader bits{data, size};
    chd_huffman::Decoder huffman(16, 8);
    if (!huffman.import_rle(bits)) return CHDERR_INVALID_FILE;

    // Pass 1: the type of every hunk, with runs of the previous type.
    std::vector<uint8_t> types(hunk_count);
    uint8_t last = 0;
    uint32_t repeat = 0;
    for (uint32_t h = 0; h < hunk_count; ++h) {
        if (repeat > 0) {
            types[h] = last;
            --repeat;
            continue;
        }
        const int code = huffman.decode(bits);
        if (code < 0) return CHDERR_INVALID_FILE;
        if (code == kRleSmall || code == kRleLarge) {
            const int a = huffman.decode(bits);
            if (a < 0) return CHDERR_INVALID_FILE;
            if (code == kRleSmall) {
                repeat = 2 + uint32_t(a);
            } else {
                const int b = huffman.decode(bits);
                if (b < 0) return CHDERR_INVALID_FILE;
                repeat = 2 + 16 + (uint32_t(a) << 4) + uint32_t(b);
            }
            types[h] = last;
        } else {
            types[h] = last = uint8_t(code);
        }
        if (bits.overrun) return CHDERR_INVALID_FILE;
    }

    // Pass 2: offsets, lengths and CRCs, rebuilt as 12-byte records for the map CRC.
    out.assign(hunk_count, Entry{});
    std::vector<uint8_t> records(size_t(hunk_count) * 12);
    uint64_t cur_offset = first_offset, last_self = 0, last_parent = 0;
    const uint64_t units_per_hunk = unit_bytes ? hunk_bytes / unit_bytes : 0;
    for (uint32_t h = 0; h < hunk_count; ++h) {
        Entry e{types[h], 0, cur_offset, 0, false};
        switch (types[h]) {
        case 0: case 1: case 2: case 3:
            e.length = bits.read(length_bits);
            cur_offset += e.length;
            e.crc = uint16_t(bits.read(16));
            e.has_crc = true;
            break;
        case kUncompressed:
            e.length = hunk_bytes;
            cur_offset += e.length;
            e.crc = uint16_t(bits.read(16));
            e.has_crc = true;
            break;
        case kSelf:
            e.offset = last_self = bits.read(self_bits);
            break;
        case kParent:
            e.offset = last_parent = bits.read(parent_bits);
            break;
        case kSelf1:
            ++last_self;
            [[fallthrough]];
        case kSelf0:
            e.type = kSelf;
            e.offset = last_self;
            break;
        case kParentSelf:
            e.type = kParent;
            e.offset = last_parent = uint64_t(h) * units_per_hunk;
            break;
        case kParent1:
            last_parent += units_per_hunk;
            [[fallthrough]];
        case kParent0:
            e.type = kParent;
            e.offset = last_parent;
            break;
        default:
            return CHDERR_INVALID_FILE;
        }
        if (bits.overrun) return CHDERR_INVALID_FILE;
        uint8_t* r = &records[size_t(h) * 12];
        r[0] = e.type;
        put_be(r + 1, e.length, 3);
        put_be(r + 4, e.offset, 6);
        put_be(r + 10, e.crc, 2);
        out[h] = e;
    }
    if (crc16(records.data(), records.size()) != map_crc) return CHDERR_DECOMPRESSION_ERROR;
    return CHDERR_NONE;
}

void decode_uncompressed(const uint8_t* data, uint32_t hunk_count, uint32_t hunk_bytes, std::vector<Entry>& out) {
    out.assign(hunk_count, Entry{});
    for (uint32_t h = 0; h < hunk_count; ++h) {
        const uint64_t block = be(data + size_t(h) * 4, 4);
        out[h] = block == 0 ? Entry{kZero, 0, 0, 0, false} : Entry{kUncompressed, hunk_bytes, block * hunk_bytes, 0, false};
    }
}

}  // namespace chd_map
