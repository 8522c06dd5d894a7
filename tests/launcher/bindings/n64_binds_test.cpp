// The N64 binding store's input.cfg and the SNES side's token and card-order conversions.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "launcher/bindings/n64_binds.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace n64_binds_test {

namespace {

using testsupport::read_text;
using testsupport::write_text;

class N64Binds : public ::testing::Test {
protected:
    void SetUp() override { vui_n64_binds_init(dir_.file("none.cfg").c_str()); }
    void TearDown() override { vui_n64_binds_init(dir_.file("none.cfg").c_str()); }
    const char* p() const { return path_.c_str(); }
    // kind * 1000 + value of a binding, or the kind alone for none.
    int binding(int device, int input, int index) {
        uint32_t kind = 99;
        int32_t value = 99;
        vui_n64_binds_get(p(), device, input, index, &kind, &value);
        return kind == 0 ? (value == -1 ? 0 : -999) : int(kind) * 1000 + value;
    }
    testsupport::ScratchDir dir_{"n64_binds"};
    std::string path_ = dir_.file("input.cfg");
};

TEST_F(N64Binds, DefaultsAndTheFirstWrite) {
    vui_n64_binds_init(p());
    EXPECT_EQ(binding(0, 0, 0), 1000 + SDL_SCANCODE_X);
    EXPECT_EQ(binding(0, 2, 1), 1000 + SDL_SCANCODE_SPACE);
    EXPECT_EQ(binding(1, 10, 0), 4003);
    ASSERT_EQ(vui_n64_binds_set(p(), 1, 8, 1, 5, 7), 1);
    const std::string text = read_text(path_);
    EXPECT_EQ(text.rfind("# GlimmerholdZorv input bindings - managed by the launcher's\n", 0), 0u);
    for (const char* line : {"\nkb.Z.1=key:44\n", "\npad.C_UP.0=axis-:3\n", "\nkb.START.1=key:88\n", "\npad.L.1=joybtn:7\n",
                             "\nkb.A.1=none\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
}

// A cleared binding keeps its "none" line, so it stays cleared when read again.
TEST_F(N64Binds, AClearedBindingStaysCleared) {
    ASSERT_TRUE(write_text(path_, "kb.A.0=none\n"));
    vui_n64_binds_init(p());
    EXPECT_EQ(binding(0, 0, 0), 0);
    ASSERT_EQ(vui_n64_binds_set(p(), 0, 1, 0, 1, SDL_SCANCODE_K), 1);
    EXPECT_NE(read_text(path_).find("\nkb.A.0=none\n"), std::string::npos);
    vui_n64_binds_init(p());
    EXPECT_EQ(binding(0, 0, 0), 0);
    EXPECT_EQ(binding(0, 1, 0), 1000 + SDL_SCANCODE_K);
    ASSERT_EQ(vui_n64_binds_reset_device(p(), 0), 1);
    vui_n64_binds_init(p());
    EXPECT_EQ(binding(0, 0, 0), 1000 + SDL_SCANCODE_X);
    EXPECT_EQ(binding(1, 2, 1), 3005) << "the controller keeps its own bindings";
}

TEST_F(N64Binds, LinesAreReadByTheirRules) {
    struct Case {
        const char* file;
        int expected;  // kb A binding 1 after reading
    };
    const Case cases[] = {
        {"kb.A.1=key:5\nkb.A.0=key:4\n", 0},
        {"kb.A.0=key:4\nkb.A.1=key:5\n", 1005},
        {"kb.A.0=key:4\nKB.A.1=key:5\nkb.a.1=key:5\nkb.A.2=key:5\nkb.A.1=key 5\nkb.A.1=bogus:5\nkb.A.1\n", 0},
        {"kb.A.0=key:4\nkb.A.1=axis+:-2\r\n", 3000 - 2},
        {"pad.A.1=joyaxis-:3\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(write_text(path_, c.file));
        vui_n64_binds_init(p());
        EXPECT_EQ(binding(0, 0, 1), c.expected);
    }
    EXPECT_EQ(binding(1, 0, 1), 7003);
    EXPECT_EQ(binding(0, 18, 0), 0);
    EXPECT_EQ(binding(2, 0, 0), 0);
    EXPECT_EQ(vui_n64_binds_set(p(), 0, 0, 2, 1, 4), 0);
}

TEST(N64BindLabels, EveryKind) {
    struct Case {
        uint32_t kind;
        int32_t value;
        const char* text;
    };
    const Case cases[] = {{1, SDL_SCANCODE_X, "X"}, {1, 300, "Key 300"},      {2, 14, "D-Pad Right"}, {2, 15, "Button"},
                          {3, 1, "L-Stick Down"},  {4, 3, "R-Stick Up"},     {4, 6, "Axis-"},        {5, 3, "Btn 3"},
                          {6, 2, "Axis 2+"},       {7, 2, "Axis 2-"},        {0, -1, "\xE2\x80\x94"}};
    for (const Case& c : cases) {
        char buffer[32];
        EXPECT_EQ(vui_n64_binds_label(c.kind, c.value, buffer, sizeof buffer), int(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
    EXPECT_EQ(vui_n64_binds_label(2, 0, nullptr, 0), 1);
}

TEST(SnesPadConversions, TokensAndCardOrder) {
    EXPECT_STREQ(vui_snes_pad_binds_legacy_token("LB"), "leftshoulder");
    EXPECT_STREQ(vui_snes_pad_binds_legacy_token("DPadUp"), "dpup");
    EXPECT_EQ(vui_snes_pad_binds_legacy_token("dpad"), nullptr);
    EXPECT_EQ(vui_snes_pad_binds_legacy_token("abcdefghijklmnopqrstuvwx"), nullptr);
    EXPECT_EQ(vui_snes_pad_binds_legacy_token(""), nullptr);
    EXPECT_EQ(vui_snes_pad_binds_index_from_ui(10), 5);
    EXPECT_EQ(vui_snes_pad_binds_index_from_ui(4), 6);
    EXPECT_EQ(vui_snes_pad_binds_index_from_ui(12), -1);
}

}  // namespace

}  // namespace n64_binds_test
