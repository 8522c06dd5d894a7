// The controller keybinds store: its keybinds.ini, its edge cases and the pad word of a runner.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "devices/input/keybinds.h"
#include "launcher/bindings/controller_keybinds.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace controller_keybinds_test {

namespace {

using testsupport::read_text;
using testsupport::write_text;

constexpr const char* kHeader =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

constexpr const char* kDefaultSection =
    "a       = X\n"
    "b       = Z\n"
    "x       = S\n"
    "y       = A\n"
    "l       = C\n"
    "r       = V\n"
    "start   = Return\n"
    "select  = Right Shift\n"
    "up      = Up\n"
    "down    = Down\n"
    "left    = Left\n"
    "right   = Right\n"
    "l2      = Q\n"
    "r2      = E\n"
    "l3      = None\n"
    "r3      = None\n"
    "\n";

class ControllerKeybinds : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        for (int p = 1; p <= 8; ++p) zorvui_keybinds_reset_player(p);
    }
    // Reads `text` as the store's file, as a fresh launcher would.
    void load(const std::string& text) {
        ASSERT_TRUE(write_text(path_, text));
        zorvui_keybinds_init(dir_.file("game.sfc").c_str());
    }
    testsupport::ScratchDir dir_{"controller_keybinds"};
    std::string path_ = dir_.file("keybinds.ini");
};

TEST_F(ControllerKeybinds, AMissingFileIsWrittenWithTheDefaultsOfTwoPlayers) {
    zorvui_keybinds_init(dir_.file("game.sfc").c_str());
    EXPECT_EQ(read_text(path_),
              std::string(kHeader) + "[player1]\n" + kDefaultSection + "[player2]\n" + kDefaultSection);
}

TEST_F(ControllerKeybinds, APathWithoutAFolderMeansTheWorkingFolder) {
    testsupport::ScratchDir work{"controller_keybinds_cwd"};
    testsupport::ScopedChdir in(work.path());
    zorvui_keybinds_init("game.sfc");
    EXPECT_EQ(read_text(work.file("keybinds.ini")).rfind(kHeader, 0), 0u);
}

TEST_F(ControllerKeybinds, ASaveThatCannotBeWrittenIsReported) {
    ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);  // a folder where the file should be
    zorvui_keybinds_init(dir_.file("game.sfc").c_str());
    zorvui_keybinds_set_button(1, 0, SDL_SCANCODE_K);
    EXPECT_EQ(zorvui_keybinds_save(), 0);
}

TEST_F(ControllerKeybinds, LaterPlayersAreWrittenWhenTheFileHadThemOrTheyHaveKeys) {
    load("[player5]\na = None\n[player9]\na = Q\n");
    zorvui_keybinds_set_button(7, 8, SDL_SCANCODE_I);
    ASSERT_EQ(zorvui_keybinds_save(), 1);
    const std::string text = read_text(path_);
    EXPECT_NE(text.find("[player5]\na       = None\n"), std::string::npos) << "its section was in the file";
    EXPECT_NE(text.find("[player7]\na       = None\n"), std::string::npos) << "it has a key";
    EXPECT_NE(text.find("up      = I\n"), std::string::npos);
    for (const char* absent : {"[player3]", "[player4]", "[player6]", "[player8]", "[player9]"}) {
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    }
    EXPECT_EQ(zorvui_keybinds_get_button(1, 0), SDL_SCANCODE_X) << "[player9] selects no player";
}

TEST_F(ControllerKeybinds, LinesAreReadByTheirRules) {
    struct Case {
        const char* file;
        int player;
        int button;
        int code;
    };
    const Case cases[] = {
        {"[player1]\na = Q\n", 1, 0, SDL_SCANCODE_Q},
        {"[player2]\n  A\t=  Left Ctrl  \n", 2, 0, SDL_SCANCODE_LCTRL},
        {"[player1]\nselect = enter\n", 1, 7, SDL_SCANCODE_RETURN},
        {"[player1]\nselect = ESC\n", 1, 7, SDL_SCANCODE_ESCAPE},
        {"[player1]\nselect = rshift\n", 1, 7, SDL_SCANCODE_RSHIFT},
        {"[player1]\nselect = lalt\n", 1, 7, 0},
        {"[player1]\nselect = Mouse1\n", 1, 7, 0},
        {"[player1]\nselect =\n", 1, 7, 0},
        {"[Player1]\na = Q\n", 1, 0, SDL_SCANCODE_X},
        {"[player1]\n; a = Q\n# a = Q\na Q\n", 1, 0, SDL_SCANCODE_X},
        {"[player1]\nturbo = Q\n", 1, 0, SDL_SCANCODE_X},
        {"[player8]\nr3 = Backspace\n", 8, 15, SDL_SCANCODE_BACKSPACE},
        {"[player1]\nup = W\n", 0, 8, SDL_SCANCODE_W},
        {"[player1]\nup = W\n", 9, 8, SDL_SCANCODE_W},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        reset();
        load(c.file);
        EXPECT_EQ(zorvui_keybinds_get_button(c.player, c.button), c.code);
    }
    EXPECT_EQ(zorvui_keybinds_get_button(1, 16), 0);
    EXPECT_STREQ(zorvui_keybinds_button_name(16), "?");
    EXPECT_STREQ(zorvui_keybinds_button_name(7), "select");
    EXPECT_EQ(zorvui_keybinds_button_count(), 16);
}

TEST_F(ControllerKeybinds, SavedKeysAreReadBackByTheStoreAndTheGame) {
    zorvui_keybinds_init(dir_.file("game.sfc").c_str());
    const struct {
        int player;
        int button;
        int code;
    } keys[] = {{1, 0, SDL_SCANCODE_K}, {1, 8, SDL_SCANCODE_I},  {2, 14, SDL_SCANCODE_TAB},
                {2, 7, 0},               {4, 3, SDL_SCANCODE_SPACE}, {8, 15, SDL_SCANCODE_F12}};
    for (const auto& k : keys) zorvui_keybinds_set_button(k.player, k.button, k.code);
    ASSERT_EQ(zorvui_keybinds_save(), 1);
    int32_t saved[8 * 16];
    std::memcpy(saved, zorvui_keybinds_get(), sizeof saved);
    reset();
    zorvui_keybinds_init(dir_.file("game.sfc").c_str());
    EXPECT_EQ(std::memcmp(saved, zorvui_keybinds_get(), sizeof saved), 0);

    // The buttons both pads have read the same in the game's own reader.
    int32_t primary[5][kKeybindButtons] = {};
    int32_t alternate[5][kKeybindButtons] = {};
    FILE* file = std::fopen(path_.c_str(), "r");
    ASSERT_NE(file, nullptr);
    keybinds_read_file(file, keybinds_name_to_scancode, primary, alternate, nullptr, nullptr);
    std::fclose(file);
    const struct {
        int mine;
        int game;
    } shared[] = {{8, 0}, {9, 1}, {10, 2}, {11, 3}, {12, 10}, {13, 11}, {14, 12}, {15, 13}, {6, 14}, {7, 15}};
    for (int p = 1; p <= 2; ++p) {
        for (const auto& s : shared) {
            EXPECT_EQ(primary[p - 1][s.game], zorvui_keybinds_get_button(p, s.mine)) << p << " " << s.mine;
        }
    }
}

TEST_F(ControllerKeybinds, ThePadWordHasTheHeldButtonsInSnesOrder) {
    uint8_t keys[SDL_NUM_SCANCODES] = {};
    EXPECT_EQ(zorvui_keybinds_read_player(nullptr, 1), 0u);
    keys[SDL_SCANCODE_UP] = 1;
    keys[SDL_SCANCODE_X] = 1;  // a
    EXPECT_EQ(zorvui_keybinds_read_player(keys, 1), 0x88u);
    keys[SDL_SCANCODE_Q] = 1;  // l2 takes no part
    keys[SDL_SCANCODE_Z] = 1;  // b
    keys[SDL_SCANCODE_V] = 1;  // r
    EXPECT_EQ(zorvui_keybinds_read_player(keys, 1), 0x889u);
    EXPECT_EQ(zorvui_keybinds_read_player(keys, 3), 0u) << "player 3 has no keys";
    zorvui_keybinds_set_button(3, 6, SDL_SCANCODE_Z);
    EXPECT_EQ(zorvui_keybinds_read_player(keys, 3), 0x100u);
}

}  // namespace

}  // namespace controller_keybinds_test
