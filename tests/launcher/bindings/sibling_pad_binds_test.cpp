// The gamepad binding store under the SNES and N64 descriptions: their input.ini files.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>

#include "launcher/bindings/sibling_pad_binds.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace sibling_pad_binds_test {

namespace {

using testsupport::read_text;
using testsupport::write_text;

constexpr char kGuid[] = "03000000de280000ff11000001000000";

TEST(SiblingPadBinds, AFirstUseWritesEachConsolesHeaderAndDefaults) {
    testsupport::ScratchDir dir{"sibling_pads"};
    const std::string snes = dir.file("snes/input.ini");
    const std::string n64 = dir.file("n64/input.ini");
    std::filesystem::create_directories(dir.file("snes"));
    std::filesystem::create_directories(dir.file("n64"));
    vui_snes_pad_binds_init(snes.c_str());
    vui_n64_pad_binds_init(n64.c_str());
    EXPECT_EQ(read_text(snes),
              "; sneszorv input mapping. A SNES button is active when any listed\n"
              "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
              "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
              "; [gamepads] lists previously used pads (guid = display name).\n"
              "\n"
              "[mapping]\nup          = dpup\ndown        = dpdown\nleft        = dpleft\nright       = dpright\n"
              "select      = back\nstart       = start\na           = b\nb           = a\nx           = y\n"
              "y           = x\nl           = leftshoulder\nr           = rightshoulder\n\n");
    const std::string text = read_text(n64);
    EXPECT_EQ(text.rfind("; torvane input mapping.", 0), 0u) << text;
    EXPECT_NE(text.find("; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nz           = lefttrigger+\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nstick_right = leftx+\n"), std::string::npos) << text;
    EXPECT_EQ(vui_snes_pad_binds_deadzone(snes.c_str(), kGuid), 10);
    EXPECT_EQ(vui_n64_pad_binds_deadzone(n64.c_str(), kGuid), 15);
    char path[64];
    vui_n64_pad_binds_path("/games/n64/input.cfg", path, sizeof path);
    EXPECT_STREQ(path, "/games/n64/input.ini");
}

TEST(SiblingPadBinds, ChangesReadBackAndTheN64HealsItsDpadSlots) {
    testsupport::ScratchDir dir{"sibling_pads_edit"};
    const std::string n64 = dir.file("input.ini");
    // Up and down both on dpdown with down at its default: up heals back to dpup (slots 4..7 here).
    ASSERT_TRUE(write_text(n64, "[mapping]\ndpad_up = dpdown\nc_up = a\n"));
    vui_n64_pad_binds_init(n64.c_str());
    char label[32];
    vui_n64_pad_binds_source(n64.c_str(), kGuid, 4, label, sizeof label);
    EXPECT_STREQ(label, "dpup");
    vui_n64_pad_binds_source(n64.c_str(), kGuid, 10, label, sizeof label);
    EXPECT_STREQ(label, "a");
    ASSERT_EQ(vui_n64_pad_binds_set(n64.c_str(), kGuid, 0, 1, SDL_CONTROLLER_BUTTON_Y, 1), 1);
    ASSERT_EQ(vui_n64_pad_binds_rename(n64.c_str(), kGuid, "Desk Pad"), 1);
    vui_n64_pad_binds_init(n64.c_str());
    vui_n64_pad_binds_source(n64.c_str(), kGuid, 0, label, sizeof label);
    EXPECT_STREQ(label, "y");
    EXPECT_EQ(vui_n64_pad_binds_known_count(n64.c_str()), 1);
    EXPECT_EQ(vui_n64_pad_binds_name_is_custom(n64.c_str(), kGuid), 1);
    EXPECT_EQ(vui_n64_pad_binds_delete(n64.c_str(), kGuid), 1);
    EXPECT_EQ(vui_n64_pad_binds_known_count(n64.c_str()), 0);
}

}  // namespace

}  // namespace sibling_pad_binds_test
