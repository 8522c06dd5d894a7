// The launcher's binding store: the files it is loaded with, both key captures as keybinds.ini holds
// them for the game run, and their labels.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "keybinds_store_fixture.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace launcher_binds_test {

namespace {

using testsupport::read_text;

class LauncherBinds : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"launcher_binds"};
    std::string keybinds = dir.file("keybinds.ini");
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void SetUp() override {
        keybinds_reset();
        game.system_name = "PLAYSTATION";
        game.player_count = 2;
        launcher_model_init(m.get(), nullptr, &game, nullptr);
    }
    void TearDown() override {
        launcher_binds_load(m.get(), nullptr, nullptr);
        keybinds_reset();
    }
    // What the game run reads from keybinds.ini now (player from 1, the game's button order).
    int file_key(int player, int game_button, int slot) {
        return launcher_keys_test::file_key(keybinds.c_str(), player, game_button, slot);
    }
};

TEST_F(LauncherBinds, LoadRemembersTheFilesAndReadsBothKeys) {
    ASSERT_TRUE(testsupport::write_text(keybinds, "[player1]\nup = Mouse1\ntriangle = A, Q\ncross = None\n"));
    launcher_binds_load(m.get(), "/u/config.ini", keybinds.c_str());
    EXPECT_STREQ(launcher_binds_config_path(), "/u/config.ini");
    EXPECT_STREQ(launcher_binds_keybinds_path(), keybinds.c_str());
    EXPECT_STREQ(m->bind_labels[0][4][0], "A");
    EXPECT_STREQ(m->bind_labels[0][4][2], "Q");
    EXPECT_STREQ(m->bind_labels[0][6][0], "(unbound)");
    EXPECT_STREQ(m->bind_labels[0][0][0], "Mouse1");
    EXPECT_STREQ(m->bind_labels[0][1][0], "Down") << "a key the file does not name is its default";

    launcher_binds_load(m.get(), nullptr, "");
    EXPECT_STREQ(launcher_binds_keybinds_path(), "keybinds.ini");

    // The paths are copies: the caller's texts may go away.
    auto config = std::make_unique<std::string>(dir.file("config.ini"));
    auto keys = std::make_unique<std::string>(keybinds);
    launcher_binds_load(m.get(), config->c_str(), keys->c_str());
    config->assign(config->size(), 'x');
    keys.reset();
    EXPECT_STREQ(launcher_binds_config_path(), dir.file("config.ini").c_str());
    EXPECT_STREQ(launcher_binds_keybinds_path(), keybinds.c_str());
}

TEST_F(LauncherBinds, BothSlotCapturesReachKeybindsIniAsTheGameReadsIt) {
    launcher_binds_load(m.get(), nullptr, keybinds.c_str());
    launcher_model_set_player_tab(m.get(), 1);
    m->settings.key_binds[1][9] = 30;
    launcher_model_begin_capture_slot(m.get(), 9, 1);  // L2
    launcher_model_set_captured_key(m.get(), 513);
    EXPECT_EQ(file_key(2, 10, 1), 513) << "L2 is the game's button 10";
    EXPECT_EQ(m->settings.key_binds[1][9], 30) << "the first slot stays";
    EXPECT_STREQ(m->bind_labels[1][9][2], "Mouse1");
    EXPECT_FALSE(m->capture_active);

    launcher_model_begin_capture(m.get(), 9);
    launcher_model_set_captured_key(m.get(), 31);
    EXPECT_EQ(m->settings.key_binds[1][9], 31);
    EXPECT_EQ(file_key(2, 10, 0), 31) << "the first slot is stored as well";
    EXPECT_EQ(file_key(2, 10, 1), 513);
    EXPECT_EQ(file_key(1, 10, 1), 0) << "player 1 keeps its keys";
}

TEST_F(LauncherBinds, EveryPlayersRowsFollowTheFilesWhateverTabIsOpen) {
    ASSERT_TRUE(testsupport::write_text(keybinds, "[player2]\ncross = J, K\n\n[player5]\ncircle = Mouse2\n"));
    ASSERT_TRUE(testsupport::write_text(dir.file("input.ini"),
                                        "[controller]\nenabled = true\n\n[mapping]\ncross     = a\n\n"
                                        "[mapping.03000000aa]\ncross     = x\n"));
    std::snprintf(m->settings.gamepad_guid[6], sizeof m->settings.gamepad_guid[6], "03000000aa");
    launcher_binds_load(m.get(), nullptr, keybinds.c_str());
    ASSERT_EQ(launcher_model_player_tab(m.get()), 0);
    EXPECT_STREQ(m->bind_labels[1][6][0], "J") << "player 2 on a closed tab";
    EXPECT_STREQ(m->bind_labels[1][6][2], "K");
    EXPECT_STREQ(m->bind_labels[4][5][0], "Mouse2") << "player 5";
    EXPECT_STREQ(m->bind_labels[6][6][1], "x") << "player 7's pad entry";
    EXPECT_STREQ(m->bind_labels[7][6][1], "a") << "a player without a pad shows the main mapping";
    EXPECT_STREQ(m->bind_labels[7][6][0], "(unbound)") << "the keyboard store keeps five players";

    // A change on a closed tab reaches that player's rows and leaves the open tab's.
    launcher_binds_set_button_slot(m.get(), 3, 6, 1, 513);
    EXPECT_STREQ(m->bind_labels[2][6][2], "Mouse1");
    EXPECT_STREQ(m->bind_labels[0][6][2], "(unbound)");
}

TEST_F(LauncherBinds, OutOfRangeBindingsAreIgnored) {
    const struct {
        int player, target, slot, key;
    } cases[] = {{0, 0, 1, 4}, {6, 0, 1, 4}, {1, 24, 1, 4}, {1, -1, 1, 4}, {1, 0, 2, 4}, {1, 0, 1, 512}, {1, 0, 1, 518}};
    launcher_binds_load(m.get(), nullptr, keybinds.c_str());
    const std::string before = read_text(keybinds);
    for (const auto& c : cases) launcher_binds_set_button_slot(m.get(), c.player, c.target, c.slot, c.key);
    EXPECT_EQ(read_text(keybinds), before);
    launcher_binds_set_button_slot(m.get(), 5, 23, 0, 517);
    EXPECT_EQ(file_key(5, 23, 0), 517);
}

TEST_F(LauncherBinds, AnotherConsoleLeavesThePlayStationKeysAlone) {
    launcher_binds_load(m.get(), nullptr, keybinds.c_str());
    const std::string before = read_text(keybinds);
    game.system_name = "SUPER NINTENDO";
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    launcher_binds_load(m.get(), nullptr, dir.file("snes/keybinds.ini").c_str());
    launcher_binds_set_button_slot(m.get(), 1, 0, 1, 4);
    EXPECT_EQ(read_text(keybinds), before);
}

}  // namespace

}  // namespace launcher_binds_test
