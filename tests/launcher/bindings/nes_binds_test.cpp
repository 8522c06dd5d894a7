// The NES binding store: the runner's keybinds.ini written new, read, and changed key by key.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "launcher/bindings/nes_binds.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace nes_binds_test {

namespace {

using testsupport::read_text;
using testsupport::write_text;

class NesBinds : public ::testing::Test {
protected:
    void SetUp() override { vui_nes_binds_init(nullptr); }
    void TearDown() override { vui_nes_binds_init(nullptr); }
    const char* p() const { return path_.c_str(); }
    testsupport::ScratchDir dir_{"nes_binds"};
    std::string path_ = dir_.file("keybinds.ini");
};

TEST_F(NesBinds, AMissingFileIsWrittenWithTheRunnersSections) {
    vui_nes_binds_init(p());
    const std::string text = read_text(path_);
    for (const char* part : {"# NES Controller Keybinds\n", "\n[player1]\na = Z\nb = X\nselect = \\\nstart = Return\n",
                             "\n[player2]\na = K\nb = L\nselect = Right Shift\nstart = \\\nup = W\n",
                             "[zapper]\n", "mouse = true\n", "crosshair = true\n",
                             "[camera]\n# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\nlook_up = Keypad 8\n",
                             "toggle = Keypad 0\n", "[gamepad1]\na = a,b\n", "[gamepad2]\n", "analog = true\n\n"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    EXPECT_EQ(text.find("[player3]"), std::string::npos);
    EXPECT_EQ(text.find("[player4]"), std::string::npos);
}

TEST_F(NesBinds, FilesAreReadByTheirRules) {
    ASSERT_TRUE(write_text(path_, "[player1]\nUP = W\nA = lalt\n[Player1]\nb = K\n[zapper]\nmouse = Yes\n"
                                  "crosshair = on\n[camera]\nzoom_in = None\n[gamepad1]\na = b\n"));
    vui_nes_binds_init(p());
    EXPECT_EQ(vui_nes_binds_get(p(), 0, 0), SDL_SCANCODE_W) << "keys are lowered";
    EXPECT_EQ(vui_nes_binds_get(p(), 0, 4), 0) << "lalt binds nothing here";
    EXPECT_EQ(vui_nes_binds_get(p(), 0, 5), SDL_SCANCODE_X) << "[Player1] selects nothing";
    int mouse = -1, crosshair = -1;
    vui_nes_zapper_get(p(), &mouse, &crosshair);
    EXPECT_EQ(mouse, 1);
    EXPECT_EQ(crosshair, 0);
    EXPECT_EQ(vui_nes_camera_bind_get(p(), 6), 0) << "zoom_in stays unbound";
    EXPECT_EQ(vui_nes_camera_bind_get(p(), 0), SDL_SCANCODE_KP_8);
    const std::string text = read_text(path_);
    EXPECT_NE(text.find("[camera]\nzoom_in = None\nlook_up = Keypad 8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("reset = Keypad 5\ntoggle = Keypad 0\n[gamepad1]\na = b\n"), std::string::npos)
        << "the eleven missing keys join the section; the runner's lines stay\n" << text;
    EXPECT_EQ(nes_kb_name_to_scancode("ESC"), SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(nes_kb_name_to_scancode(""), 0);
}

TEST_F(NesBinds, ChangesAreWrittenKeyByKeyAndReadBack) {
    vui_nes_binds_init(p());
    ASSERT_EQ(vui_nes_binds_set(p(), 1, 6, SDL_SCANCODE_SPACE), 1);
    ASSERT_EQ(vui_nes_binds_reset(p(), 2), 1);
    ASSERT_EQ(vui_nes_zapper_set(p(), 0, 5), 1);
    ASSERT_EQ(vui_nes_camera_bind_set(p(), 11, SDL_SCANCODE_F4), 1);
    EXPECT_EQ(vui_nes_binds_set(p(), 4, 0, 5), 0);
    EXPECT_EQ(vui_nes_camera_bind_set(p(), 12, 5), 0);
    const std::string text = read_text(path_);
    EXPECT_NE(text.find("\n[player3]\nup = None\ndown = None\nleft = None\nright = None\na = None\nb = None\n"
                        "start = None\nselect = None\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("mouse = false\n"), std::string::npos) << text;
    vui_nes_binds_init(p());
    EXPECT_EQ(vui_nes_binds_get(p(), 1, 6), SDL_SCANCODE_SPACE);
    EXPECT_EQ(vui_nes_binds_get(p(), 2, 0), 0);
    EXPECT_EQ(vui_nes_camera_bind_get(p(), 11), SDL_SCANCODE_F4);
    int mouse = -1, crosshair = -1;
    vui_nes_zapper_get(p(), &mouse, &crosshair);
    EXPECT_EQ(mouse * 10 + crosshair, 1);
    ASSERT_EQ(vui_nes_camera_bind_reset(p()), 1);
    EXPECT_EQ(vui_nes_camera_bind_get(p(), 11), SDL_SCANCODE_KP_0);
}

}  // namespace

}  // namespace nes_binds_test
