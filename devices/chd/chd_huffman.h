// CHD bit streams and canonical Huffman codes: the compressed hunk map and the "huff" codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chd_huffman {

// MSB-first bit reader. Peeking past the end yields zeros; consuming past it sets `overrun`.
struct BitReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;  // in bits
    bool overrun = false;

    uint32_t peek(int count) const;
    void skip(int count) {
        pos += size_t(count);
        if (pos > size * 8) overrun = true;
    }
    uint32_t read(int count) {
        const uint32_t v = peek(count);
        skip(count);
        return v;
    }
};

// Canonical Huffman decoder for `codes` symbols of at most `max_bits` bits (at most 16).
class Decoder {
public:
    Decoder(uint32_t codes, int max_bits);

    // Code lengths as run-length coded fixed-width values (the compressed map's table).
    bool import_rle(BitReader& bits);
    // Code lengths coded with a small Huffman table of their own (the "huff" codec's table).
    bool import_huffman(BitReader& bits);

    // The next symbol, or -1 when the bits name no code.
    int decode(BitReader& bits) const {
        const uint32_t e = lookup_[bits.peek(max_bits_)];
        const int len = int(e & 0x1F);
        if (len == 0) return -1;
        bits.skip(len);
        return int(e >> 5);
    }

private:
    // Codes are assigned from the longest length down, each length starting where the longer
    // ones ended (halved), in symbol order within a length. False for lengths that no prefix
    // code can have.
    bool build();

    uint32_t codes_;
    int max_bits_;
    std::vector<uint8_t> lengths_;
    std::vector<uint32_t> lookup_;  // symbol << 5 | length, for every max_bits-bit prefix
};

}  // namespace chd_huffman
