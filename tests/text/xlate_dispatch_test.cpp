// Dispatch hook: the tick, the glyph-label, in-place and separator passes, byte for byte.
#include <gtest/gtest.h>

#include "runtime/memory/dirty_ram.h"
#include "text/dispatch/fullwidth.h"
#include "xlate_ram.h"

namespace xlate_dispatch_test {

using namespace xlate_ram;

class XlateDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        xlate_state_reset();
        ram = boot_ram(dir);
    }
    void TearDown() override { xlate_state_reset(); }

    // One dispatch that is a tick (the counter is at a multiple of 512).
    void tick() {
        xlate_state().calls = 0;
        text_xlate_on_dispatch(&cpu, 0x80010000u);
    }

    testsupport::ScratchDir dir{"xlate_dispatch"};
    testsupport::ScopedEnv lang{"PSX_LANG", nullptr};
    CPUState cpu{};
    uint8_t* ram = nullptr;
};

TEST(XlateFullwidth, CodesOfCharacters) {
    struct Case {
        uint32_t c;
        uint16_t code;
    };
    const Case cases[] = {{'0', 0x824F}, {'9', 0x8258}, {'A', 0x8260}, {'Z', 0x8279}, {'a', 0x8281},
                          {'z', 0x829A}, {'!', 0x8149}, {'"', 0x8168}, {'\'', 0x8166}, {'?', 0x8148},
                          {'@', 0x8197}, {'_', 0x8151}, {' ', 0x8140}, {'#', 0x8140}, {'~', 0x8140},
                          {0x0A, 0x8140}, {0xFF21, 0x8260}, {0x3000, 0x8140}, {0xE9, 0x8140}};
    for (const Case& c : cases) EXPECT_EQ(xlate_fullwidth(c.c), c.code) << std::hex << c.c;
}

TEST(XlateFullwidth, LenientUtf8Reading) {
    struct Case {
        std::string text;
        std::vector<uint32_t> chars;
    };
    const Case cases[] = {
        {"Az", {'A', 'z'}},
        {"\xC3\xA9", {0xE9}},
        {"\xEF\xBC\xA1", {0xFF21}},
        {"\xF0\x9F\x98\x80", {' ', ' ', ' ', ' '}},  // a four-byte lead and three stray bytes
        {"\xE3\x81", {' ', ' '}},                    // cut short
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        for (size_t at = 0; at < c.text.size();) got.push_back(xlate_utf8_next(c.text, &at));
        EXPECT_EQ(got, c.chars) << c.text;
    }
}

TEST_F(XlateDispatch, GlyphLabelsByteExact) {
    struct Case {
        const char* width;
        const char* text;
        std::vector<uint8_t> written;  // then zeros up to 16 bytes
    };
    const Case cases[] = {
        {"10", "Start", {0x72, 0x82, 0x94, 0x82, 0x81, 0x82, 0x92, 0x82, 0x94, 0x82}},
        {"13", "Start", {0x72, 0x82, 0x94, 0x82, 0x81, 0x82, 0x92, 0x82, 0x94, 0x82, 0x40, 0x81}},
        {"6", "a\\nb", {0x81, 0x82, 0x40, 0x81, 0x82, 0x82}},
        {"4", "Start", {0x72, 0x82, 0x94, 0x82}},
    };
    for (const Case& c : cases) {
        std::memset(ram, 0, 0x200000);
        // The source: four bytes of 0x11, then zeros.
        put(ram, 0x80020000u, {0x11, 0x11, 0x11, 0x11});
        load_tables(dir, std::string("[[glyph_label]]\naddr = 0x80020000\nsrc_hex = \"11111111\"\nen = \"") + c.text +
                             "\"\nwidth = " + c.width + "\n");
        ASSERT_EQ(xlate_state().glyph_pending.load(), 1);
        std::vector<uint8_t> before(ram, ram + 0x200000);
        tick();
        std::vector<uint8_t> expected = before;
        std::copy(c.written.begin(), c.written.end(), expected.begin() + 0x20000);
        EXPECT_TRUE(std::vector<uint8_t>(ram, ram + 0x200000) == expected) << c.text << " width " << c.width;
        EXPECT_EQ(xlate_state().glyph_pending.load(), 0);
        EXPECT_TRUE(xlate_state().glyph_labels[0].written);
    }
}

TEST_F(XlateDispatch, LabelWaitsForItsSourceAndTheTick) {
    load_tables(dir, "[[glyph_label]]\naddr = 0x80020000\nsrc_hex = \"1111\"\nen = \"A\"\n");
    tick();  // source not there yet
    EXPECT_EQ(xlate_state().glyph_pending.load(), 1);
    put(ram, 0x80020000u, {0x11, 0x11});
    text_xlate_on_dispatch(&cpu, 0);  // counter 1: no tick
    EXPECT_EQ(get(ram, 0x80020000u, 2), (std::vector<uint8_t>{0x11, 0x11}));
    for (int i = 2; i < 512; ++i) text_xlate_on_dispatch(&cpu, 0);
    EXPECT_EQ(get(ram, 0x80020000u, 2), (std::vector<uint8_t>{0x11, 0x11}));
    text_xlate_on_dispatch(&cpu, 0);  // counter 512: the next tick
    EXPECT_EQ(get(ram, 0x80020000u, 2), (std::vector<uint8_t>{0x60, 0x82}));
    EXPECT_EQ(xlate_state().calls.load(), 513u);
}

// A label's room ends inside the RAM it names: a width that wraps at 32 bits, or that runs past the
// end of RAM into its start through the mask, keeps the label pending and RAM untouched.
TEST_F(XlateDispatch, LabelRoomStaysWithinRam) {
    struct Case {
        uint32_t addr;
        const char* width;
        bool written;
    };
    const Case cases[] = {
        {0x80010000u, "0x20000000", false}, {0x80010000u, "0xE0000000", false}, {0x80010000u, "0xFFFFFFFF", false},
        {0x801FFFF0u, "0x20", false},       {0x801FFFF0u, "0x10", true},        {0x00010000u, "0x200000", false},
    };
    for (const Case& c : cases) {
        std::memset(ram, 0, 0x200000);
        put(ram, c.addr, {0x11, 0x11});
        char toml[160];
        std::snprintf(toml, sizeof toml, "[[glyph_label]]\naddr = 0x%08X\nsrc_hex = \"1111\"\nen = \"A\"\nwidth = %s\n",
                      unsigned(c.addr), c.width);
        load_tables(dir, toml);
        const std::vector<uint8_t> before(ram, ram + 0x200000);
        tick();
        EXPECT_EQ(xlate_state().glyph_labels[0].written, c.written) << std::hex << c.addr << " " << c.width;
        EXPECT_EQ(xlate_state().glyph_pending.load(), c.written ? 0 : 1) << c.width;
        if (c.written) {
            EXPECT_EQ(get(ram, c.addr, 4), (std::vector<uint8_t>{0x60, 0x82, 0x40, 0x81}));
        } else {
            EXPECT_TRUE(std::vector<uint8_t>(ram, ram + 0x200000) == before) << c.width;
        }
    }
}

TEST_F(XlateDispatch, InPlaceMessagesByteExact) {
    struct Case {
        const char* term;
        const char* text;
        std::vector<uint8_t> written;
    };
    const std::vector<uint8_t> src = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6};
    const Case cases[] = {
        {"nul", "OK", {0x6E, 0x82, 0x6A, 0x82, 0x40, 0x81, 0x40, 0x81, 0x00}},
        {"none", "OK", {0x6E, 0x82, 0x6A, 0x82, 0x82, 0xA4, 0x82, 0xA6}},
        {"ffff", "OK", {0x6E, 0x82, 0x6A, 0x82, 0x40, 0x81, 0x40, 0x81, 0xFF, 0xFF}},
        {"nul", "ABCDEF", {0x60, 0x82, 0x61, 0x82, 0x62, 0x82, 0x63, 0x82, 0x00}},  // cut to fit
        {"none", "A\\r\\f\\n", {0x60, 0x82, 0x10, 0xFC, 0x30, 0xFC, 0xFE, 0xFF}},
    };
    for (const Case& c : cases) {
        std::memset(ram, 0x55, 0x200000);
        put(ram, 0x80030000u, src);
        load_tables(dir, std::string("[[entry]]\nsrc_hex = \"82a082a282a482a6\"\nram_addr = 0x80030000\nen = \"") +
                             c.text + "\"\nterm = \"" + c.term + "\"\n");
        std::vector<uint8_t> expected(ram, ram + 0x200000);
        std::copy(c.written.begin(), c.written.end(), expected.begin() + 0x30000);
        tick();
        EXPECT_TRUE(std::vector<uint8_t>(ram, ram + 0x200000) == expected) << c.text << " " << c.term;
        EXPECT_EQ(xlate_state().inplace_pending.load(), 0);
    }
}

// A message that ends at RAM's last byte has no room for its terminator there: the terminator is
// left out rather than wrapped through the RAM mask onto RAM's first bytes.
TEST_F(XlateDispatch, ATerminatorPastTheLastByteOfRamIsNotWrittenAtItsStart) {
    const std::vector<uint8_t> src = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6};
    for (const char* term : {"nul", "ffff"}) {
        std::memset(ram, 0x55, 0x200000);
        put(ram, 0x801FFFF8u, src);
        load_tables(dir, std::string("[[entry]]\nsrc_hex = \"82a082a282a482a6\"\nram_addr = 0x801FFFF8\nen = \"OK\"\n"
                                     "term = \"") + term + "\"\n");
        tick();
        const std::vector<uint8_t> message = {0x6E, 0x82, 0x6A, 0x82, 0x40, 0x81, 0x40, 0x81};
        EXPECT_EQ(get(ram, 0x801FFFF8u, 8), message) << term;
        EXPECT_EQ(get(ram, 0x80000000u, 2), (std::vector<uint8_t>{0x55, 0x55})) << term << ": RAM's first bytes";
        EXPECT_TRUE(xlate_state().inplace[0].written) << term;
    }
}

// The code-text image takes only the bytes written: a message without a terminator leaves the two
// bytes after it to the image, one with a NUL the byte after that.
TEST_F(XlateDispatch, InPlaceAnnouncesOnlyTheBytesWritten) {
    const std::vector<uint8_t> image(0x100, 0xAA);
    for (const auto& [term, written] : std::vector<std::pair<const char*, uint32_t>>{{"none", 4}, {"nul", 9}}) {
        dirty_ram_register_text_image(0x30000, image.data(), uint32_t(image.size()));
        put(ram, 0x80030000u, {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x77, 0x77});
        load_tables(dir, std::string("[[entry]]\nsrc_hex = \"82a082a282a482a6\"\nram_addr = 0x80030000\nen = \"OK\"\n"
                                     "term = \"") + term + "\"\n");
        tick();
        // Blessing the written bytes again changes nothing; the bytes after them were never taken.
        EXPECT_EQ(dirty_ram_text_bless(0x30000, ram + 0x30000, written), 0) << term;
        EXPECT_EQ(dirty_ram_text_bless(0x30000 + written, ram + 0x30000 + written, 1), 1) << term;
    }
}

TEST_F(XlateDispatch, SeparatorsNeedTheFullWidthSpaceInLittleEndianOrder) {
    put(ram, 0x80040000u, {0x40, 0x81});
    put(ram, 0x80040010u, {0x81, 0x40});
    load_tables(dir, "[[msg_sep]]\naddr = 0x80040000\n[[msg_sep]]\naddr = 0x80040010\n[[msg_sep]]\naddr = 0x1F800000\n");
    tick();
    EXPECT_EQ(get(ram, 0x80040000u, 2), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(get(ram, 0x80040010u, 2), (std::vector<uint8_t>{0x81, 0x40}));
    EXPECT_EQ(xlate_state().sep_pending.load(), 2);
}

// A separator's two bytes both lie in the RAM its address names: one at RAM's last byte is not
// written there and on RAM's first byte through the mask, in any mirror.
TEST_F(XlateDispatch, ASeparatorAtTheLastByteOfRamStaysPending) {
    const struct {
        uint32_t addr;
        bool written;
    } cases[] = {
        {0x801FFFFEu, true},
        {0x801FFFFFu, false},
        {0x803FFFFFu, false},
        {0x007FFFFFu, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addr);
        std::memset(ram, 0x55, 0x200000);
        // The full-width space as the mask reads it: its second byte wraps to RAM's start.
        const uint32_t at = c.addr & 0x1FFFFFu;
        ram[at] = 0x40;
        ram[(at + 1) & 0x1FFFFFu] = 0x81;
        char table[64];
        std::snprintf(table, sizeof table, "[[msg_sep]]\naddr = 0x%08X\n", c.addr);
        load_tables(dir, table);
        tick();
        EXPECT_EQ(xlate_state().seps[0].written, c.written);
        EXPECT_EQ(xlate_state().sep_pending.load(), c.written ? 0 : 1);
        const std::vector<uint8_t> space = {0x40, 0x81};
        const std::vector<uint8_t> terminator = {0xFF, 0xFF};
        EXPECT_EQ((std::vector<uint8_t>{ram[at], ram[(at + 1) & 0x1FFFFFu]}), c.written ? terminator : space);
    }
}

TEST_F(XlateDispatch, SwitchesAndMachine) {
    load_tables(dir, "[[msg_sep]]\naddr = 0x80040000\n");
    put(ram, 0x80040000u, {0x40, 0x81});
    xlate_state().apply = false;
    xlate_state().capture = true;
    tick();  // capture alone: no pass, the counter counts
    EXPECT_EQ(get(ram, 0x80040000u, 2), (std::vector<uint8_t>{0x40, 0x81}));
    EXPECT_EQ(xlate_state().calls.load(), 1u);
    xlate_state().capture = false;
    text_xlate_on_dispatch(&cpu, 0);  // both off: not even counted
    EXPECT_EQ(xlate_state().calls.load(), 1u);
}

}  // namespace xlate_dispatch_test
