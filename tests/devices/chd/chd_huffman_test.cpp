// Canonical Huffman codes of CHD maps and the huff codec, on hand-written bit streams: a good table
// decodes, impossible tables and short streams are refused, unassigned prefixes name no symbol.
#include "devices/chd/chd_huffman.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chd_huffman_test {

namespace {

// Bits written as text ("0101 1"), spaces ignored, packed MSB first.
std::vector<uint8_t> pack(const std::string& text) {
    std::vector<uint8_t> bytes;
    int n = 0;
    for (char c : text) {
        if (c == ' ') continue;
        if (n % 8 == 0) bytes.push_back(0);
        if (c == '1') bytes.back() |= uint8_t(0x80 >> (n % 8));
        ++n;
    }
    return bytes;
}

// Sixteen 4-bit lengths for the map's table: "1 1" is a literal 1, "1 n r" repeats n r + 3 times.
TEST(ChdHuffman, RunLengthTableDecodesItsSymbols) {
    struct Case {
        const char* name;
        std::string bits;
        bool imports;
        std::vector<int> symbols;  // decoded from what follows the table
    };
    const Case cases[] = {
        // Symbols 0 and 1 of one bit each, fourteen unused: then 0 1 1 0.
        {"two 1-bit codes", "0001 0001 0001 0001 0001 0000 1011 " "0110", true, {0, 1, 1, 0}},
        // Symbols 3 and 15 of two bits (codes 00 and 01); 1x names nothing.
        {"incomplete code", "0000 0000 0000 0010 0001 0000 1000 0010 " "01 00 10", true, {15, 3, -1}},
        // Three symbols of one bit cannot be a prefix code.
        {"over-subscribed", "0001 0001 0001 0001 0001 0001 0001 0000 1010", false, {}},
        // A length beyond 8 bits.
        {"too long", "1001 0001 0000 1100", false, {}},
        // The table ends before its sixteenth length.
        {"short stream", "0001 0001", false, {}},
        // A run past the sixteenth symbol.
        {"run too long", "0001 0000 1111 0000", false, {}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> data = pack(c.bits);
        chd_huffman::BitReader bits{data.data(), data.size()};
        chd_huffman::Decoder decoder(16, 8);
        ASSERT_EQ(decoder.import_rle(bits), c.imports) << c.name;
        for (int want : c.symbols) EXPECT_EQ(decoder.decode(bits), want) << c.name;
    }
}

TEST(ChdHuffman, BitReaderPeeksZerosPastTheEndAndFlagsOverrun) {
    const std::vector<uint8_t> data = {0xA5, 0x3C};
    chd_huffman::BitReader bits{data.data(), data.size()};
    EXPECT_EQ(bits.read(3), 0b101u);
    EXPECT_EQ(bits.peek(16), 0b0010'1001'1110'0000u) << "bits past the end read as zeros";
    EXPECT_EQ(bits.read(13), 0b0'0101'0011'1100u);
    EXPECT_FALSE(bits.overrun);
    EXPECT_EQ(bits.read(1), 0u);
    EXPECT_TRUE(bits.overrun);
}

}  // namespace

}  // namespace chd_huffman_test
