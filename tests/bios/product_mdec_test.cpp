// Guest programs drive the MDEC by port on the product and print what they read: monochrome blocks
// in 8- and 4-bit output, and a colour decode fed one word at a time with the status read between
// the words and the 15-bit output read back by the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "product_guest_run.h"

namespace product_mdec_test {

namespace {

using product_guest_run::guest_lines;

// The hexadecimal words of a printed line.
std::vector<uint32_t> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<uint32_t> words;
    for (uint32_t w; in >> std::hex >> w;) words.push_back(w);
    return words;
}

std::vector<uint8_t> bytes_of(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
    }
    return bytes;
}

// The unsigned 8-bit pixels of mdecmono's two blocks, worked out by hand from their coefficients,
// quantisation and scale tables apart from the decoder: pass sums rounded by 0x4000 and shifted by
// 15, the first pass kept in 16 bits, the pixels wrapped to 9 bits, clamped to -128..127, plus 128.
// The second block wraps (its top-left corner reads 0x2E) and saturates both ways.
const uint8_t kMonoPixels[128] = {
    0x9C, 0x85, 0x72, 0x51, 0x51, 0x4D, 0x62, 0x69, 0x9C, 0x89, 0x71, 0x57, 0x53, 0x56, 0x67, 0x71,
    0xC5, 0xAF, 0x89, 0x6A, 0x50, 0x4E, 0x50, 0x58, 0xCF, 0xBC, 0x91, 0x77, 0x57, 0x5A, 0x57, 0x61,
    0xAA, 0x9F, 0x81, 0x79, 0x6B, 0x80, 0x8A, 0x9C, 0xB6, 0xA8, 0x8E, 0x80, 0x78, 0x87, 0x95, 0xA4,
    0xE1, 0xCA, 0xAC, 0x8A, 0x7D, 0x77, 0x83, 0x89, 0xE2, 0xCA, 0xB1, 0x8B, 0x85, 0x7B, 0x8B, 0x8F,
    0x2E, 0x13, 0x00, 0x00, 0xFF, 0xFF, 0xE6, 0xCB, 0x13, 0x00, 0x00, 0x00, 0xFF, 0xFD, 0xCB, 0xB0,
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xCB, 0x99, 0x7E, 0x00, 0x00, 0xFF, 0xFF, 0xCB, 0x8A, 0x58, 0x3D,
    0xFF, 0xFF, 0xFF, 0xCB, 0x84, 0x43, 0x11, 0x00, 0xFF, 0xFD, 0xCB, 0x8A, 0x43, 0x02, 0x00, 0x00,
    0xE6, 0xCB, 0x99, 0x58, 0x11, 0x00, 0x00, 0x00, 0xCB, 0xB0, 0x7E, 0x3D, 0x00, 0x00, 0x00, 0xFF,
};

// mdecmono's output bytes by tag, run with the environment `env`.
struct MonoRun {
    RunResult r;
    std::vector<uint8_t> output(const char* tag) const {
        std::vector<uint32_t> words;
        for (const std::string& line : guest_lines(r.err, "mdecmono", tag)) {
            const std::vector<uint32_t> more = words_of(line);
            words.insert(words.end(), more.begin(), more.end());
        }
        return bytes_of(words);
    }
};

void expect_mono_pixels(const MonoRun& run) {
    const std::vector<uint8_t> u8 = run.output("u8 "), s8 = run.output("s8 "), u4 = run.output("u4 "),
                               s4 = run.output("s4 ");
    ASSERT_EQ(u8.size(), 128u) << run.r.err;
    ASSERT_EQ(s8.size(), 128u) << run.r.err;
    ASSERT_EQ(u4.size(), 64u) << run.r.err;
    ASSERT_EQ(s4.size(), 64u) << run.r.err;
    for (size_t i = 0; i < 128; ++i) {
        EXPECT_EQ(u8[i], kMonoPixels[i]) << "8-bit pixel " << i;
        EXPECT_EQ(s8[i], kMonoPixels[i] ^ 0x80) << "signed 8-bit pixel " << i;
    }
    // Nibbles: (pixel + 136) >> 4, at most 15, the first pixel of a pair in the low nibble.
    for (size_t i = 0; i < 64; ++i) {
        const int lo = std::min(15, (kMonoPixels[2 * i] + 8) >> 4), hi = std::min(15, (kMonoPixels[2 * i + 1] + 8) >> 4);
        EXPECT_EQ(u4[i], lo | hi << 4) << "4-bit pair " << i;
        EXPECT_EQ(s4[i], (lo | hi << 4) ^ 0x88) << "signed 4-bit pair " << i;
    }
}

TEST(ProductMdec, MonochromeBlocksInEveryDepthAndSign) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    const MonoRun run{product_guest_run::run_guest("mdecmono")};
    expect_mono_pixels(run);
    EXPECT_EQ(guest_lines(run.r.err, "mdecmono", "status "), std::vector<std::string>{"8104ffff"})
        << "idle, output read, the last command's signed 4-bit flags";
}

// Under the reference timing model the same pixels come out; its status has no block number in
// bits 16-18.
TEST(ProductMdec, MonochromeBlocksUnderTheReferenceModel) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    const MonoRun run{product_guest_run::run_guest("mdecmono", {{"PSX_MDEC_SOURCE_MODEL", "octoshock-2.3"}})};
    expect_mono_pixels(run);
    EXPECT_EQ(guest_lines(run.r.err, "mdecmono", "status "), std::vector<std::string>{"8100ffff"})
        << "idle, output empty, the last command's signed 4-bit flags";
}

// 15-bit pixels of mdecfeed's two macroblocks (grey: chroma zero), by quarter: Y1 of the first is
// a ramp that falls from left to right in every row, the other quarters are flat.
const uint16_t kRamp[8] = {0x6739, 0x5EF7, 0x56B5, 0x4A52, 0x39CE, 0x2D6B, 0x2529, 0x1CE7};
const uint16_t kFlat[2][4] = {{0, 0x4E73, 0x294A, 0x6739}, {0x35AD, 0x5AD6, 0x77BD, 0x1084}};

uint16_t fed_pixel(int macroblock, int row, int column) {
    const int quarter = (row >= 8 ? 2 : 0) + (column >= 8 ? 1 : 0);
    return macroblock == 0 && quarter == 0 ? kRamp[column] : kFlat[macroblock][quarter];
}

TEST(ProductMdec, HandFedDecodeCountsMissingWordsAndReadsBackRowByRow) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    const RunResult r = product_guest_run::run_guest("mdecfeed");
    const std::vector<std::string> status = guest_lines(r.err, "mdecfeed", "status ");
    ASSERT_EQ(status.size(), 1u) << r.err;
    const std::vector<uint32_t> expected_status = {
        0x90040000u,  // after the reset: data-in request, parameter counter and depth 0
        0xB604000Cu,  // the command word: busy, 13 words missing (12), 15-bit
        0xB604000Bu,  // the first word
        0xB6040005u,  // the first macroblock's 7 words: no output before the command's last word
        0x7E04FFFFu,  // the last word: decoded, 1,024 bytes pending, both requests, input full
        0x9604FFFFu,  // every output word read
    };
    EXPECT_EQ(words_of(status[0]), expected_status) << r.err;

    // One line a 16-pixel row (8 words), the first pixel of a pair in the low half; the rows of a
    // macroblock top to bottom, Y1 and Y2 side by side above Y3 and Y4.
    const std::vector<std::string> rows = guest_lines(r.err, "mdecfeed", "row ");
    ASSERT_EQ(rows.size(), 32u) << r.err;
    for (int line = 0; line < 32; ++line) {
        const std::vector<uint32_t> words = words_of(rows[line]);
        ASSERT_EQ(words.size(), 9u) << rows[line];
        EXPECT_EQ(words[0], uint32_t(line)) << "the row number";
        const int macroblock = line / 16, row = line % 16;
        for (int w = 0; w < 8; ++w) {
            const uint32_t expected = fed_pixel(macroblock, row, 2 * w) | uint32_t(fed_pixel(macroblock, row, 2 * w + 1)) << 16;
            EXPECT_EQ(words[1 + w], expected) << "macroblock " << macroblock << " row " << row << " word " << w;
        }
    }
}

// Under the reference timing model the CPU reads the output FIFO faster than the model decodes:
// reads of the empty FIFO give 0, and the pixels that arrive come one 8x8 block at a time in
// block order (no address adjustment on port reads), the first being Y1's ramp.
TEST(ProductMdec, HandFedDecodeUnderTheReferenceModelComesOutBlockByBlock) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    const RunResult r = product_guest_run::run_guest("mdecfeed", {{"PSX_MDEC_SOURCE_MODEL", "octoshock-2.6.2"}});
    const std::vector<std::string> status = guest_lines(r.err, "mdecfeed", "status ");
    ASSERT_EQ(status.size(), 1u) << r.err;
    const std::vector<uint32_t> s = words_of(status[0]);
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0], 0x80000000u) << "after the reset: no command, output empty";
    EXPECT_EQ(s[1], 0xB600000Cu) << "the command set up: active, data-in request, 12 words after the next";
    for (size_t i = 2; i < 6; ++i) EXPECT_EQ(s[i] & 0x27800000u, 0x26000000u) << "still active, 15-bit";

    std::vector<uint32_t> arrived;
    const std::vector<std::string> rows = guest_lines(r.err, "mdecfeed", "row ");
    ASSERT_EQ(rows.size(), 32u) << r.err;
    for (const std::string& row : rows) {
        const std::vector<uint32_t> words = words_of(row);
        for (size_t w = 1; w < words.size(); ++w) {
            if (words[w] != 0) arrived.push_back(words[w]);
        }
    }
    ASSERT_GE(arrived.size(), 32u) << r.err;
    EXPECT_EQ(arrived.size() % 32, 0u) << "whole blocks";
    for (size_t i = 0; i < 32; ++i) {
        const int column = 2 * int(i % 4);
        EXPECT_EQ(arrived[i], kRamp[column] | uint32_t(kRamp[column + 1]) << 16) << "Y1 word " << i;
    }
}

// A model name the product does not know stops the start with its message and status 2.
TEST(ProductMdec, AnUnknownReferenceModelStopsTheProgram) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string iso = (install / "mdecmono.iso").string();
    ASSERT_TRUE(testsupport::master_guest_disc(install.path(), iso, "mdecmono", "MDECMONO.EXE"));
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), {"--headless", "--disc", iso},
                   {{"PSX_MDEC_SOURCE_MODEL", "octoshock-2.2.2"}});
    const bool said = run.wait_for_error("[mdec-source] unknown model\n", std::chrono::seconds(20));
    if (!said) run.send(SIGKILL);
    const RunResult r = run.finish();
    EXPECT_TRUE(said) << r.err;
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(r.err.find("tty: mdecmono:"), std::string::npos) << "the guest never ran";
}

}  // namespace

}  // namespace product_mdec_test
