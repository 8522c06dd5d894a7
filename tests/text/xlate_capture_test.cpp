// String capture and redirection: which registers are taken, where the copy goes, what it holds.
#include <gtest/gtest.h>

#include "text/capture/xlate_capture.h"
#include "xlate_ram.h"

namespace xlate_capture_test {

using namespace xlate_ram;

constexpr uint32_t kStr = 0x80050001u;  // after a 0x00 byte
constexpr uint32_t kSp = 0x801FFF00u;
constexpr uint32_t kCopy = (kSp & ~7u) - 0x900u;

// Two katakana and a kanji: Shift-JIS-like enough to capture.
const std::vector<uint8_t> kKana = {0x83, 0x41, 0x83, 0x43, 0x88, 0x9F};
constexpr const char* kKanaHex = "83418343889f0";  // odd on purpose: the last digit is dropped

class XlateCapture : public ::testing::Test {
protected:
    void SetUp() override {
        xlate_state_reset();
        ram = boot_ram(dir);
        cpu.r[29] = kSp;
        cpu.r[31] = 0x80012345u;
    }
    void TearDown() override { xlate_state_reset(); }

    void dispatch(uint32_t a0) {
        cpu.r[4] = a0;
        text_xlate_on_dispatch(&cpu, 0x80011000u);
    }
    // An entry for `src_hex` with the English text `en` (TOML escapes allowed) and terminator kind.
    void entry(const std::string& src_hex, const std::string& en, const char* term = "nul") {
        load_tables(dir, "[[entry]]\nsrc_hex = \"" + src_hex + "\"\nen = \"" + en + "\"\nterm = \"" + term + "\"\n");
    }

    testsupport::ScratchDir dir{"xlate_capture"};
    testsupport::ScopedEnv lang{"PSX_LANG", nullptr};
    testsupport::ScopedEnv le{"PSX_XLATE_LE", nullptr};
    testsupport::ScopedEnv nul{"PSX_XLATE_ALLOW_NUL", nullptr};
    CPUState cpu{};
    uint8_t* ram = nullptr;
};

TEST(XlateCleanText, ControlCodes) {
    const std::vector<std::pair<std::vector<uint8_t>, bool>> cases = {
        {{'a', 'b'}, true},     {{'a', 0x0A, 'b'}, true}, {{'a', 0x10}, true},
        {{'a', 0x0D}, false},   {{0x81, 0x0A}, true},     {{0x81, 0x40, 0x01}, false},
        {{0x83, 0x41, 0x1F}, false},
    };
    for (const auto& [bytes, clean] : cases) EXPECT_EQ(sj_clean_text(bytes.data(), bytes.size()), clean);
}

TEST_F(XlateCapture, TranslatedCopyBelowTheStack) {
    struct Case {
        std::vector<uint8_t> string;  // then the terminator it is stored with
        std::vector<uint8_t> terminator;
        const char* en;
        const char* term;
        std::vector<uint8_t> copy;
    };
    const Case cases[] = {
        // Three ASCII letters: enough printables to be translated.
        {{'a', 'b', 'c'}, {0x00}, "A\\nB", "nul", {0x82, 0x60, 0x82, 0x61, 0x00}},
        // Two double-byte characters ended by 0xFF 0xFF: the line feed becomes 0xFE 0xFF.
        {{0x82, 0xA0, 0x82, 0xA2}, {0xFF, 0xFF}, "A\\nB", "nul", {0x82, 0x60, 0xFE, 0xFF, 0x82, 0x61, 0xFF, 0xFF}},
        {{0x82, 0xA0, 0x82, 0xA2}, {0x00}, "A\\rB\\f", "ffff", {0x82, 0x60, 0x10, 0xFC, 0x82, 0x61, 0x30, 0xFC, 0xFF, 0xFF}},
        {{0x82, 0xA0, 0x82, 0xA2}, {0x00}, "OK", "none", {0x82, 0x6E, 0x82, 0x6A, 0x00}},
    };
    for (const Case& c : cases) {
        xlate_state_reset();
        std::memset(ram, 0x77, 0x200000);
        put(ram, kStr - 1, {0x00});
        put(ram, kStr, c.string);
        put(ram, kStr + uint32_t(c.string.size()), c.terminator);
        std::string hex;
        for (uint8_t b : c.string) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
        entry(hex, c.en, c.term);
        std::vector<uint8_t> expected(ram, ram + 0x200000);
        std::copy(c.copy.begin(), c.copy.end(), expected.begin() + (kCopy & 0x1FFFFF));
        dispatch(kStr);
        EXPECT_EQ(cpu.r[4], kCopy) << c.en;
        EXPECT_TRUE(std::vector<uint8_t>(ram, ram + 0x200000) == expected) << c.en;
        EXPECT_EQ(xlate_state().hits.load(), 1u);
    }
}

TEST_F(XlateCapture, RegistersLeftAlone) {
    put(ram, kStr, {'a', 'b', 'c', 0x00});
    entry("616263", "X");
    const uint32_t cases[] = {
        0x80060000u,  // points at 0x00
        0x1F800000u,  // outside main RAM
    };
    ram[0x60000] = 0x00;
    for (uint32_t v : cases) {
        dispatch(v);
        EXPECT_EQ(cpu.r[4], v);
    }
    put(ram, 0x80060000u, {0x01, 'a', 'b', 'c', 0x00});
    dispatch(0x80060000u);
    EXPECT_EQ(cpu.r[4], 0x80060000u);
    put(ram, 0x80060010u, {'a', 'b', 0x00});  // two printables are not enough
    entry("6162", "X");
    dispatch(0x80060010u);
    EXPECT_EQ(cpu.r[4], 0x80060010u);
    EXPECT_EQ(xlate_state().hits.load(), 0u);
}

// The copy never goes below the guard: a deep stack frame keeps its register and its memory.
TEST_F(XlateCapture, DeepStackIsLeftAlone) {
    put(ram, kStr, {'a', 'b', 'c', 0x00});
    entry("616263", "Hello");
    for (uint32_t sp : {0x80000FF8u, 0x80001000u, 0x80001800u, 0x800018F8u}) {
        std::vector<uint8_t> before(ram, ram + 0x200000);
        cpu.r[29] = sp;
        dispatch(kStr);
        EXPECT_EQ(cpu.r[4], kStr) << std::hex << sp;
        EXPECT_TRUE(std::vector<uint8_t>(ram, ram + 0x200000) == before) << std::hex << sp;
    }
    cpu.r[29] = 0x80001900u;  // the copy lands exactly on the guard
    dispatch(kStr);
    EXPECT_EQ(cpu.r[4], 0x80001000u);
}

TEST_F(XlateCapture, LengthLimit) {
    std::vector<uint8_t> long511(511, 'a');
    put(ram, kStr, long511);
    put(ram, kStr + 511, {0x00});
    std::string hex;
    for (int i = 0; i < 511; ++i) hex += "61";
    entry(hex, "X");
    dispatch(kStr);
    EXPECT_EQ(cpu.r[4], kCopy);
    std::vector<uint8_t> long512(512, 'a');
    put(ram, 0x80070001u, long512);
    put(ram, 0x80070001u + 512, {0x00});
    entry(hex + "61", "X");
    dispatch(0x80070001u);
    EXPECT_EQ(cpu.r[4], 0x80070001u);
}

TEST_F(XlateCapture, LittleEndianSwitch) {
    testsupport::ScopedEnv on("PSX_XLATE_LE", "1");
    put(ram, kStr, {'a', 'b', 'c', 0x00});
    entry("616263", "A");
    dispatch(kStr);
    EXPECT_EQ(get(ram, kCopy, 3), (std::vector<uint8_t>{0x60, 0x82, 0x00}));
}

TEST_F(XlateCapture, OnlyLineFeedsGiveNothingToWrite) {
    put(ram, kStr, {'a', 'b', 'c', 0x00});
    entry("616263", "\\n\\n");
    dispatch(kStr);
    EXPECT_EQ(cpu.r[4], kStr);
}

TEST_F(XlateCapture, RecentCopiesAreNotTakenAgain) {
    put(ram, kStr, {'a', 'b', 'c', 0x00});
    entry("616263", "abc");  // the copy is a string of its own
    dispatch(kStr);
    ASSERT_EQ(cpu.r[4], kCopy);
    dispatch(kCopy + 2);
    EXPECT_EQ(cpu.r[4], kCopy + 2);
    EXPECT_EQ(xlate_state().hits.load(), 1u);
}

TEST_F(XlateCapture, CaptureRecordsAndContext) {
    xlate_state().capture = true;
    put(ram, kStr, kKana);
    put(ram, 0x80058002u, {0xFF, 0xFF});  // after a two-byte terminator
    put(ram, 0x80058004u, kKana);
    put(ram, 0x80059001u, {0x41});  // after a printable: no context
    put(ram, 0x80059002u, kKana);
    entry(kKanaHex, "Ai");
    xlate_state().apply = false;
    for (uint32_t v : {kStr, kStr, 0x80058004u, 0x80059002u}) dispatch(v);
    const uint64_t key = text_key(kKana.data(), kKana.size());
    ASSERT_EQ(xlate_state().captures.size(), 1u);
    const CapRec& rec = xlate_state().captures.at(key);
    EXPECT_EQ(rec.count, 3u);
    EXPECT_EQ(rec.addr, 0x80058004u);
    EXPECT_EQ(rec.pc, 0x80011000u);
    EXPECT_EQ(rec.ra, 0x80012345u);
    EXPECT_EQ(rec.len, 6u);
    EXPECT_EQ(rec.held, 6u);
    EXPECT_EQ(rec.term, 1);
    EXPECT_TRUE(rec.known);
    // ASCII is not Shift-JIS-like; a three-byte string has too little context.
    put(ram, 0x8005A001u, {'a', 'b', 'c', 'd', 'e', 0x00});
    dispatch(0x8005A001u);
    EXPECT_EQ(xlate_state().captures.size(), 1u);
}

}  // namespace xlate_capture_test
