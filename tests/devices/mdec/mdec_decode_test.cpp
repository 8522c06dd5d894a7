// MDEC block decoding: run-length coefficients, the integer inverse DCT, colour conversion and the
// 4-, 8-, 15- and 24-bit outputs of blocks made by the test's own encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "devices/mdec/mdec_state.h"
#include "tests/devices/mdec/mdec_encoder.h"

namespace mdec_decode_test {

namespace {

using namespace mdectest;

class MdecDecode : public ::testing::Test {
protected:
    void SetUp() override { mdec_reset_for_test(); }
    void TearDown() override { mdec_reset_for_test(); }

    // Loads the parameter halfwords as a decode command would hold them.
    static void load_input(const Halfwords& h) {
        MdecState* s = mdec_state();
        s->input = static_cast<uint16_t*>(std::realloc(s->input, (h.size() + 1) * sizeof(uint16_t)));
        s->input_capacity = uint32_t(h.size() + 1);
        if (!h.empty()) std::memcpy(s->input, h.data(), h.size() * sizeof(uint16_t));
        s->input_count = uint32_t(h.size());
    }
};

// ---- Run-length coefficients -------------------------------------------------------------------

struct CoefficientCase {
    const char* name;
    Halfwords input;
    int table0;  // table[0]; the other entries come from `ac_entry`
    int ac_entry;
    int result;
    uint32_t position;
    std::vector<std::pair<int, int>> values;  // index, value; every other coefficient is 0
};

TEST_F(MdecDecode, RunLengthCoefficientsFollowTheConsoleRules) {
    const CoefficientCase cases[] = {
        {"leading padding is skipped", {kEnd, kEnd, code(1, 5), kEnd}, 1, 1, 1, 4, {{0, 5 * 16 - 8}}},
        {"end code as first AC leaves a DC-only block", {code(0, 3), kEnd, code(0, 9)}, 1, 1, 1, 2, {{0, 3 * 16 - 8}}},
        {"negative DC rounds up", {code(0, -3), kEnd}, 2, 1, 1, 2, {{0, -3 * 2 * 16 + 8}}},
        {"zero DC has no rounding term", {code(0, 0), kEnd}, 7, 1, 1, 2, {}},
        {"table[0] = 0 gives c x 32", {code(1, -3), kEnd}, 0, 1, 1, 2, {{0, -96}}},
        {"qscale 0 gives c x 32 for AC", {code(0, 4), code(0, -5), kEnd}, 1, 1, 1, 3, {{0, 56}, {8, -160}}},
        {"AC product shifts arithmetically", {code(2, 1), code(0, -5), kEnd}, 1, 3, 1, 3, {{0, 8}, {8, -4 * 16 + 8}}},
        {"runs skip zig-zag positions", {code(1, 1), code(2, 7), kEnd}, 1, 8, 1, 3, {{0, 8}, {2, 7 * 16 - 8}}},
        {"DC saturates high", {code(0, 511), kEnd}, 255, 1, 1, 2, {{0, 16383}}},
        {"DC saturates low", {code(0, -512), kEnd}, 255, 1, 1, 2, {{0, -16384}}},
        {"AC saturates", {code(63, 1), code(0, 511), kEnd}, 1, 255, 1, 3, {{0, 8}, {8, 16383}}},
        {"a run past 63 is consumed and not stored", {code(1, 1), code(63, 5), code(0, 2)}, 1, 8, 1, 2, {{0, 8}}},
        {"k = 63 ends the block before the next halfword",
         {code(1, 1), code(62, 5), kEnd},
         1,
         8,
         1,
         2,
         {{0, 8}, {63, 5 * 16 - 8}}},
        {"no data", {}, 1, 1, 0, 0, {}},
        {"padding only", {kEnd, kEnd, kEnd}, 1, 1, 0, 3, {}},
    };
    for (const CoefficientCase& c : cases) {
        SCOPED_TRACE(c.name);
        mdec_reset_for_test();
        load_input(c.input);
        uint8_t table[64];
        std::memset(table, c.ac_entry, sizeof table);
        table[0] = static_cast<uint8_t>(c.table0);
        int16_t block[64];
        std::memset(block, 0x55, sizeof block);
        uint32_t position = 0;
        EXPECT_EQ(mdec_read_rle_coefficients(mdec_state(), block, table, &position, uint32_t(c.input.size())), c.result);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(mdec_state()->progress.decode_blocks, uint32_t(c.result));
        int16_t expected[64] = {};
        for (auto [index, value] : c.values) expected[index] = static_cast<int16_t>(value);
        for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], expected[i]) << "index " << i;
    }
}

TEST_F(MdecDecode, ReadingStartsAtThePositionAndStopsAtTheEnd) {
    load_input({code(0, 1), kEnd, code(0, 2), code(0, 3), code(0, 4)});
    uint8_t table[64];
    std::memset(table, 1, sizeof table);
    int16_t block[64];
    uint32_t position = 2;
    ASSERT_EQ(mdec_read_rle_coefficients(mdec_state(), block, table, &position, 4), 1);
    EXPECT_EQ(block[0], 2 * 16 - 8);
    EXPECT_EQ(block[8], 3 * 32) << "the halfword before the end is read (qscale 0)";
    EXPECT_EQ(position, 4u) << "the halfword at the end is not";
    EXPECT_EQ(mdec_read_rle_coefficients(mdec_state(), block, table, &position, 4), 0);
    EXPECT_EQ(position, 4u);
}

// ---- Inverse DCT -------------------------------------------------------------------------------

// The two passes written out plainly, without shortcuts.
void plain_idct(int16_t block[64], const int16_t m[64]) {
    int16_t t[8][8];
    for (int a = 0; a < 8; ++a) {
        for (int x = 0; x < 8; ++x) {
            uint32_t sum = 0;
            for (int b = 0; b < 8; ++b) sum += uint32_t(int32_t(block[a * 8 + b]) * m[x * 8 + b]);
            t[x][a] = static_cast<int16_t>(static_cast<int32_t>(sum + 0x4000) >> 15);
        }
    }
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) {
            uint32_t sum = 0;
            for (int a = 0; a < 8; ++a) sum += uint32_t(int32_t(t[x][a]) * m[y * 8 + a]);
            int v = static_cast<int32_t>(sum + 0x4000) >> 15;
            v = int((uint32_t(v) & 0x1FF) ^ 0x100) - 0x100;
            block[x * 8 + y] = static_cast<int16_t>(std::clamp(v, -128, 127));
        }
    }
}

TEST_F(MdecDecode, ShortcutIdctEqualsThePlainLoop) {
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> any16(-32768, 32767), coefficient(-16384, 16383), small(-300, 300);
    const std::array<uint16_t, 64> standard = standard_scale_table();
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        int16_t m[64];
        for (int i = 0; i < 64; ++i) {
            // Half the trials use the console's table (shifted as uploaded), half any matrix.
            m[i] = trial % 2 ? static_cast<int16_t>(any16(rng)) : static_cast<int16_t>(int16_t(standard[(i % 8) * 8 + i / 8]) >> 3);
        }
        int16_t block[64] = {};
        switch (trial % 4) {
        case 0:  // dense, full range: the sums wrap
            for (int16_t& c : block) c = static_cast<int16_t>(coefficient(rng));
            break;
        case 1:  // zero rows between filled ones
            for (int i = 0; i < 64; ++i) block[i] = (i / 8) % 3 == 1 ? static_cast<int16_t>(small(rng)) : 0;
            break;
        case 2:  // DC only
            block[0] = static_cast<int16_t>(coefficient(rng));
            break;
        default:  // a few coefficients
            for (int n = 0; n < 3; ++n) block[rng() % 64] = static_cast<int16_t>(small(rng));
            break;
        }
        int16_t expected[64];
        std::memcpy(expected, block, sizeof block);
        plain_idct(expected, m);
        mdec_idct(block, m);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], expected[i]) << "pixel " << i;
    }
}

TEST_F(MdecDecode, AllZeroBlockStaysZero) {
    int16_t m[64];
    for (int i = 0; i < 64; ++i) m[i] = static_cast<int16_t>(1000 + i);
    int16_t block[64] = {};
    mdec_idct(block, m);
    for (int16_t p : block) EXPECT_EQ(p, 0);
}

// ---- Colour conversion -------------------------------------------------------------------------

TEST_F(MdecDecode, ColourConversionWrapsInNineBitsBeforeTheClamp) {
    struct Case {
        int y, cr, cb;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {0, 0, 0, 0x80, 0x80, 0x80},
        {127, 127, 0, 0x00, 0xA4, 0xFF},    // R 305 wraps to -207
        {-128, -128, 0, 0xFF, 0x5C, 0x00},  // R -307 wraps to 205
        {0, 0, 1, 0x80, 0x80, 0x82},        // -88 rounds down to -96: G unchanged
        {0, 0, -1, 0x80, 0x80, 0x7E},
        {10, -20, 30, 0x80 + 10 - 28, 0x80 + 10 + ((-2656 & ~31) + 3660 + 128) / 256, 0x80 + 10 + 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.cr << " " << c.cb);
        uint8_t rgb[3];
        mdec_yuv_to_rgb(c.y, c.cr, c.cb, rgb);
        EXPECT_EQ(rgb[0], c.r);
        EXPECT_EQ(rgb[1], c.g);
        EXPECT_EQ(rgb[2], c.b);
    }
}

// ---- Output formats of exact blocks ------------------------------------------------------------

// A macroblock whose six blocks are all zero.
Halfwords zero_macroblock() {
    Halfwords h;
    for (int b = 0; b < 6; ++b) h.insert(h.end(), {code(0, 0), kEnd});
    return h;
}

TEST_F(MdecDecode, ZeroMacroblockInEveryColourFormat) {
    struct Case {
        const char* name;
        uint32_t depth;
        bool is_signed, bit15;
        std::vector<uint8_t> pixel;  // first pixel's bytes, repeated over the macroblock
    };
    const Case cases[] = {
        {"24-bit unsigned", 2, false, false, {0x80, 0x80, 0x80}},
        {"24-bit signed", 2, true, false, {0x00, 0x00, 0x00}},
        {"15-bit unsigned", 3, false, false, {0x10, 0x42}},
        {"15-bit signed", 3, true, false, {0x00, 0x00}},
        {"15-bit unsigned with bit 15", 3, false, true, {0x10, 0xC2}},
        {"15-bit signed with bit 15", 3, true, true, {0x00, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> out = decode(zero_macroblock(), c.depth, c.is_signed, c.bit15);
        ASSERT_EQ(out.size(), 256 * c.pixel.size());
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], c.pixel[i % c.pixel.size()]) << "byte " << i;
    }
}

// Scale table whose matrix has only column 0, alternating +2896/-2896 by row, so a DC-only block
// decodes to pixels whose sign alternates with the row and column parity; a saturated DC then
// reaches -128 and 127 exactly.
std::array<uint16_t, 64> alternating_scale() {
    std::array<uint16_t, 64> s{};
    for (int x = 0; x < 8; ++x) s[x] = static_cast<uint16_t>(x % 2 ? -23168 : 23168);
    return s;
}

TEST_F(MdecDecode, MonochromeExtremesInFourAndEightBits) {
    uint8_t table[64];
    std::memset(table, 255, sizeof table);
    send_tables(table, table);
    send_scale(alternating_scale());
    // DC -512 x 255 saturates at -16384: row 0 reads -128, 127, -128, ...
    const Halfwords block = {code(0, -512), kEnd};
    struct Case {
        uint32_t depth;
        bool is_signed;
        size_t size;
        uint8_t first, second;
    };
    const Case cases[] = {
        {0, false, 32, 0xF0, 0x0F},  // row 0 pair (-128, 127); row 1 pair (127, -128)... at byte 4
        {0, true, 32, 0x78, 0x87},
        {1, false, 64, 0x00, 0xFF},
        {1, true, 64, 0x80, 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " signed " << c.is_signed);
        const std::vector<uint8_t> out = decode(block, c.depth, c.is_signed);
        ASSERT_EQ(out.size(), c.size);
        EXPECT_EQ(out[0], c.first);
        if (c.depth == 0) {
            EXPECT_EQ(out[4], c.second) << "row 1 starts with 127";
        } else {
            EXPECT_EQ(out[1], c.second);
        }
    }
}

// ---- Stop reasons ------------------------------------------------------------------------------

TEST_F(MdecDecode, ColourDecodeStopReasons) {
    const Halfwords one = zero_macroblock();
    Halfwords cut_after_y2(one.begin(), one.begin() + 8);
    Halfwords two = one;
    two.insert(two.end(), one.begin(), one.end());
    Halfwords padded = one;
    padded.insert(padded.end(), {kEnd, kEnd, kEnd, kEnd});
    Halfwords second_cut = one;
    second_cut.insert(second_cut.end(), one.begin(), one.begin() + 2);
    struct Case {
        const char* name;
        Halfwords input;
        uint32_t reason, macroblocks, blocks, position;
        size_t bytes;
    };
    const Case cases[] = {
        {"exact end", one, 1, 1, 6, 12, 768},
        {"two macroblocks", two, 1, 2, 12, 24, 1536},
        {"cut after Y2", cut_after_y2, 6, 0, 4, 8, 0},
        {"trailing padding counts as a cut Cr", padded, 2, 1, 6, 16, 768},
        {"second macroblock cut in Cb", second_cut, 3, 1, 7, 14, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Halfwords& input = c.input;
        const std::vector<uint8_t> out = decode(input, 2);
        MdecDebugState d{};
        mdec_debug_get_state(&d);
        EXPECT_EQ(d.progress.decode_stop_reason, c.reason);
        EXPECT_EQ(d.progress.decode_macroblocks, c.macroblocks);
        EXPECT_EQ(d.progress.decode_blocks, c.blocks);
        EXPECT_EQ(d.progress.decode_input_end, uint32_t(input.size()));
        EXPECT_EQ(d.progress.decode_input_pos, c.position);
        EXPECT_EQ(out.size(), c.bytes);
    }
}

TEST_F(MdecDecode, MonochromeDecodeAlwaysEndsConsumed) {
    const std::vector<uint8_t> out = decode({code(0, 0), kEnd, code(0, 0), kEnd, kEnd, kEnd}, 1);
    MdecDebugState d{};
    mdec_debug_get_state(&d);
    EXPECT_EQ(out.size(), 128u);
    EXPECT_EQ(d.progress.decode_stop_reason, 1u);
    EXPECT_EQ(d.progress.decode_macroblocks, 2u);
    EXPECT_EQ(d.progress.decode_input_pos, 6u);
}

// ---- Round trips through the encoder -----------------------------------------------------------

struct Picture {
    std::string name;
    std::vector<double> y;  // 16x16
    Block cr, cb;
};

std::vector<Picture> pictures() {
    std::vector<Picture> out;
    auto flat = [](const char* name, double y, double cr, double cb) {
        Picture p{name, std::vector<double>(256, y), {}, {}};
        p.cr.fill(cr);
        p.cb.fill(cb);
        return p;
    };
    out.push_back(flat("grey", 0, 0, 0));
    out.push_back(flat("dark red", -40, 60, -20));
    out.push_back(flat("light blue", 50, -30, 40));
    out.push_back(flat("near black", -110, 5, 5));
    Picture g{"gradients", std::vector<double>(256), {}, {}};
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) g.y[i * 16 + j] = -90 + 11.0 * j + 1.5 * i;
    }
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            g.cr[i * 8 + j] = -40 + 10.0 * i;
            g.cb[i * 8 + j] = 30 - 8.0 * j;
        }
    }
    out.push_back(g);
    Picture r{"random luma", std::vector<double>(256), {}, {}};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> luma(-100, 100);
    for (double& v : r.y) v = luma(rng);
    r.cr.fill(15);
    r.cb.fill(-10);
    out.push_back(r);
    return out;
}

class MdecRoundTrip : public MdecDecode {
protected:
    void SetUp() override {
        MdecDecode::SetUp();
        table_ = fine_table();
        send_tables(table_.data(), table_.data());
        send_scale(standard_scale_table());
    }
    std::array<uint8_t, 64> table_{};
};

TEST_F(MdecRoundTrip, ColourMacroblocksMatchTheEncodedPictureIn24And15Bits) {
    for (const Picture& p : pictures()) {
        SCOPED_TRACE(p.name);
        const Halfwords h = encode_macroblock(p.y, p.cr, p.cb, table_.data(), table_.data());
        const std::vector<uint8_t> rgb24 = decode(h, 2);
        const std::vector<uint8_t> rgb15 = decode(h, 3);
        const std::vector<uint8_t> signed24 = decode(h, 2, true);
        ASSERT_EQ(rgb24.size(), 768u);
        ASSERT_EQ(rgb15.size(), 512u);
        for (int i = 0; i < 16; ++i) {
            for (int j = 0; j < 16; ++j) {
                const int c = (i / 2) * 8 + j / 2;
                const std::array<double, 3> want = expected_rgb(p.y[i * 16 + j], p.cr[c], p.cb[c]);
                const int at = i * 16 + j;
                const uint16_t pixel15 = uint16_t(rgb15[2 * at] | rgb15[2 * at + 1] << 8);
                for (int k = 0; k < 3; ++k) {
                    SCOPED_TRACE(testing::Message() << "row " << i << " column " << j << " channel " << k);
                    EXPECT_NEAR(rgb24[3 * at + k], want[k], 3.0);
                    EXPECT_EQ(signed24[3 * at + k], rgb24[3 * at + k] ^ 0x80);
                    EXPECT_EQ((pixel15 >> (5 * k)) & 31, std::min(31, (rgb24[3 * at + k] + 4) >> 3));
                }
                ASSERT_EQ(pixel15 & 0x8000, 0);
            }
        }
    }
}

TEST_F(MdecRoundTrip, MonochromeBlocksMatchTheEncodedPictureIn8And4Bits) {
    for (const Picture& p : pictures()) {
        SCOPED_TRACE(p.name);
        Block b{};
        for (int i = 0; i < 64; ++i) b[i] = p.y[(i / 8) * 16 + i % 8];
        const Halfwords h = encode_block(b, table_.data(), 1);
        const std::vector<uint8_t> mono8 = decode(h, 1);
        const std::vector<uint8_t> mono4 = decode(h, 0);
        ASSERT_EQ(mono8.size(), 64u);
        ASSERT_EQ(mono4.size(), 32u);
        for (int i = 0; i < 64; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(mono8[i], b[i] + 128, 3.0);
            const int nibble = (mono4[i / 2] >> (4 * (i % 2))) & 15;
            EXPECT_EQ(nibble, std::min(15, (mono8[i] + 8) >> 4));
        }
    }
}

}  // namespace

}  // namespace mdec_decode_test
