// The launcher's binding store edits the host input's keybinds.ini: a second key captured in the
// launcher is in the file the game run reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "devices/input/keybinds.h"
#include "frontend/game_run/launcher_services/launcher_bind_store.h"
#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "support/scratch_dir.h"

namespace launcher_bind_store_test {

namespace {

class LauncherBindStoreFile : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"bind_store"};
    std::string path = dir.file("keybinds.ini");
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void SetUp() override {
        keybinds_reset();
        install_launcher_bind_store();
        game.system_name = "PLAYSTATION";
        game.player_count = 2;
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        testing::internal::CaptureStdout();
    }
    void TearDown() override {
        testing::internal::GetCapturedStdout();
        launcher_binds_set_store(nullptr);
        keybinds_reset();
    }
};

TEST_F(LauncherBindStoreFile, SecondKeyReachesKeybindsIni) {
    launcher_binds_load(m.get(), nullptr, path.c_str());
    EXPECT_TRUE(std::filesystem::exists(path)) << "the first load writes the defaults";
    launcher_model_set_player_tab(m.get(), 1);
    launcher_model_begin_capture_slot(m.get(), 4, 1);  // Triangle
    const int a = keybinds_name_to_scancode("A");
    ASSERT_NE(a, 0);
    launcher_model_set_captured_key(m.get(), a);
    EXPECT_STREQ(m->bind_labels[4][2], keybinds_scancode_to_name(a));

    keybinds_reset();
    psx_keybinds_init(path.c_str());
    EXPECT_EQ(psx_keybinds_get_button_alt(2, 7), a) << "triangle of player 2";
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 7), 0);
}

}  // namespace

}  // namespace launcher_bind_store_test
