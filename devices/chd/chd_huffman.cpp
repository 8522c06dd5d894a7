// CHD bit streams and canonical Huffman codes: the compressed hunk map and the "huff" codec.
#include "devices/chd/chd_huffman.h"

#include <algorithm>

namespace chd_huffman {

uint32_t BitReader::peek(int count) const {
    uint32_t v = 0;
    size_t bit = pos;
    int left = count;
    // Whole bytes where the position allows, single bits at the edges.
    while (left > 0) {
        const size_t byte = bit >> 3;
        const int offset = int(bit & 7);
        const int take = left < 8 - offset ? left : 8 - offset;
        const uint32_t b = byte < size ? data[byte] : 0;
        v = (v << take) | ((b >> (8 - offset - take)) & ((1u << take) - 1));
        bit += size_t(take);
        left -= take;
    }
    return v;
}

Decoder::Decoder(uint32_t codes, int max_bits)
    : codes_(codes), max_bits_(max_bits), lengths_(codes, 0), lookup_(size_t(1) << max_bits, 0) {}

bool Decoder::import_rle(BitReader& bits) {
    const int width = max_bits_ >= 16 ? 5 : max_bits_ >= 8 ? 4 : 3;
    uint32_t node = 0;
    while (node < codes_) {
        uint32_t n = bits.read(width);
        if (n != 1) {
            lengths_[node++] = uint8_t(n);
            continue;
        }
        // 1 escapes: 1 again is a literal 1, anything else repeats that length.
        n = bits.read(width);
        if (n == 1) {
            lengths_[node++] = 1;
            continue;
        }
        uint32_t repeat = bits.read(width) + 3;
        if (node + repeat > codes_) return false;
        while (repeat--) lengths_[node++] = uint8_t(n);
    }
    return !bits.overrun && build();
}

bool Decoder::import_huffman(BitReader& bits) {
    // The small table: 24 symbols of up to 6 bits. Symbol 0 is a run of the last length,
    // symbol s > 0 the length s - 1. Its own lengths come as 3-bit values from a start symbol
    // on, 7 ending them.
    Decoder small(24, 6);
    small.lengths_[0] = uint8_t(bits.read(3));
    const uint32_t start = bits.read(3) + 1;
    uint32_t count = 0;
    for (uint32_t index = 1; index < 24; ++index) {
        if (index < start || count == 7) continue;
        count = bits.read(3);
        small.lengths_[index] = count == 7 ? 0 : uint8_t(count);
    }
    if (bits.overrun || !small.build()) return false;

    int run_bits = 0;
    for (uint32_t t = codes_ - 9; t != 0; t >>= 1) ++run_bits;
    uint8_t last = 0;
    uint32_t node = 0;
    while (node < codes_) {
        const int value = small.decode(bits);
        if (value < 0) return false;
        if (value != 0) {
            lengths_[node++] = last = uint8_t(value - 1);
            continue;
        }
        uint32_t repeat = bits.read(3) + 2;
        if (repeat == 7 + 2) repeat += bits.read(run_bits);
        for (; repeat != 0 && node < codes_; --repeat) lengths_[node++] = last;
    }
    return !bits.overrun && build();
}

bool Decoder::build() {
    uint32_t start[33] = {};
    for (uint8_t len : lengths_) {
        if (len > max_bits_) return false;
        ++start[len];
    }
    uint32_t cur = 0;
    for (int len = 32; len > 0; --len) {
        const uint32_t next = (cur + start[len]) >> 1;
        if (len != 1 && next * 2 != cur + start[len]) return false;
        start[len] = cur;
        cur = next;
    }
    std::fill(lookup_.begin(), lookup_.end(), 0);
    for (uint32_t code = 0; code < codes_; ++code) {
        const int len = lengths_[code];
        if (len == 0) continue;
        const uint32_t bits = start[len]++;
        const int shift = max_bits_ - len;
        if ((uint64_t(bits) << shift) >= lookup_.size()) return false;
        for (uint32_t k = 0; k < (1u << shift); ++k) lookup_[(bits << shift) | k] = (code << 5) | uint32_t(len);
    }
    return true;
}

}  // namespace chd_huffman
