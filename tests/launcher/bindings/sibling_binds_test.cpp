// The bindings facade on the family's other consoles: each profile's store and file, and the SNES
// gamepad layouts and profiles it keeps in config.ini.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "launcher/bindings/controller_keybinds.h"
#include "launcher/bindings/gb_binds.h"
#include "launcher/bindings/genesis_binds.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/n64_binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher/bindings/sibling_binds.h"
#include "launcher/bindings/sibling_pad_binds.h"
#include "launcher/bindings/snes_gamepad_map.h"
#include "launcher/model/cartridge_features.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace sibling_binds_test {

namespace {

using testsupport::read_text;
using testsupport::write_text;

constexpr char kGuid[] = "03000000de280000ff11000001000000";
constexpr int kScancodeA = 4;
constexpr int kScancodeF2 = 59;

class SiblingBinds : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"sibling_binds"};
    testsupport::ScopedChdir cwd{dir.path()};
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void open(const char* system, const char* file) {
        game.system_name = system;
        game.player_count = 4;
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        launcher_binds_load(m.get(), dir.file("config.ini").c_str(), file != nullptr ? dir.file(file).c_str() : nullptr);
    }
    void give_pad(int player) {
        launcher_model_set_source(m.get(), player - 1, 2, 0, "Pad", kGuid);
    }
    void TearDown() override {
        game.system_name = "PLAYSTATION";
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        launcher_binds_load(m.get(), nullptr, nullptr);
    }
};

// A key bound through the facade lands in the profile's own file and store, and shows on the row.
TEST_F(SiblingBinds, AKeyReachesEachConsolesStoreAndFile) {
    struct Case {
        const char* system;
        const char* file;
        int button;
        int (*read_back)(const std::string& path);
    };
    const Case cases[] = {
        {"NINTENDO 64", "input.cfg", 4,
         [](const std::string& path) {
             vui_n64_binds_init(path.c_str());
             uint32_t kind = 0;
             int32_t value = 0;
             vui_n64_binds_get(path.c_str(), 0, 4, 0, &kind, &value);
             return kind == 1 ? int(value) : -1;
         }},
        {"NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini", 4,
         [](const std::string& path) {
             vui_nes_binds_init(path.c_str());
             return vui_nes_binds_get(path.c_str(), 0, 4);
         }},
        {"SEGA GENESIS", "settings.ini", 4,
         [](const std::string& path) {
             vui_genesis_binds_init(path.c_str());
             return vui_genesis_binds_get_key(path.c_str(), 0, 4);
         }},
        {"GAME BOY", "runtime_prefs.ini", 4,
         [](const std::string& path) {
             vui_gb_binds_init(path.c_str());
             return vui_gb_binds_get_slot(path.c_str(), 4, 0);
         }},
        {"GAME BOY ADVANCE", "keybinds.ini", 4,  // a, the store's button 0
         [](const std::string&) {
             zorvui_keybinds_init(nullptr);
             return zorvui_keybinds_get_button(1, 0);
         }},
        {"SUPER NINTENDO", "keybinds.ini", 4,
         [](const std::string&) {
             zorvui_keybinds_init(nullptr);
             return zorvui_keybinds_get_button(1, 0);
         }},
    };
    // Bound directly, and captured on the binding card.
    for (const bool captured : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.system) + (captured ? ", captured" : ""));
            std::remove(dir.file(c.file).c_str());
            open(c.system, c.file);
            if (captured) {
                launcher_model_begin_capture(m.get(), c.button);
                ASSERT_TRUE(m->capture_active);
                launcher_model_set_captured_key(m.get(), kScancodeA);
                EXPECT_FALSE(m->capture_active);
            } else {
                launcher_binds_set_button(m.get(), 1, c.button, kScancodeA);
            }
            EXPECT_STREQ(m->bind_labels[0][c.button][0], "A");
            EXPECT_EQ(launcher_binds_keys_unsaved(), 0);
            EXPECT_EQ(c.read_back(dir.file(c.file)), kScancodeA);
        }
    }
}

TEST_F(SiblingBinds, PlayersAndButtonsOutsideAStoreChangeNothing) {
    open("GAME BOY", "runtime_prefs.ini");
    const std::string before = read_text(dir.file("runtime_prefs.ini"));
    for (int player = 2; player <= 8; ++player) {
        launcher_binds_set_button(m.get(), player, 0, kScancodeA);
        launcher_binds_set_button_slot(m.get(), player, 0, 1, kScancodeA);
        launcher_binds_reset_player(m.get(), player);
    }
    EXPECT_EQ(read_text(dir.file("runtime_prefs.ini")), before);

    open("SEGA GENESIS", "settings.ini");
    launcher_binds_set_button(m.get(), 3, 0, kScancodeA);
    vui_genesis_binds_init(dir.file("settings.ini").c_str());
    EXPECT_NE(vui_genesis_binds_get_key(dir.file("settings.ini").c_str(), 2, 0), kScancodeA);
}

TEST_F(SiblingBinds, GbaSecondPadSlotIsTheAlternateKeyOfInputIni) {
    open("GAME BOY ADVANCE", "keybinds.ini");
    give_pad(1);
    launcher_binds_set_pad_button_slot(m.get(), 1, 3, 1, 1, 0, 0);  // right, slot 1, SDL button a
    const std::string text = read_text(dir.file("input.ini"));
    const size_t section = text.find(std::string("[mapping.") + kGuid + "]");
    ASSERT_NE(section, std::string::npos) << text;
    EXPECT_NE(text.find("right_alt", section), std::string::npos) << text;
    EXPECT_STREQ(m->bind_labels[0][3][3], "a");
}

// A capture of the binding card's second gamepad button stores the alternate slot.
TEST_F(SiblingBinds, AGbaCaptureOfTheSecondPadSlotStoresTheAlternate) {
    open("GAME BOY ADVANCE", "keybinds.ini");
    give_pad(1);
    launcher_model_begin_pad_capture(m.get(), 3);
    m->capture_second_slot = true;
    launcher_model_set_captured_pad(m.get(), 1);  // SDL button 0, "a"
    const std::string text = read_text(dir.file("input.ini"));
    const size_t section = text.find(std::string("[mapping.") + kGuid + "]");
    ASSERT_NE(section, std::string::npos) << text;
    EXPECT_NE(text.find("right_alt", section), std::string::npos) << text;
    EXPECT_STREQ(m->bind_labels[0][3][3], "a");
    EXPECT_FALSE(m->capture_active);
}

TEST_F(SiblingBinds, N64ResetsTheDeviceOfThePlayersSource) {
    open("NINTENDO 64", "input.cfg");
    const std::string cfg = dir.file("input.cfg");
    launcher_binds_set_field(m.get(), 1, 0, 0, 1, kScancodeF2);  // keyboard A
    give_pad(1);
    launcher_binds_set_pad_button(m.get(), 1, 1, 2, 1, -1);  // B to left stick up: mirrored as axis-
    vui_n64_binds_init(cfg.c_str());
    uint32_t kind = 0;
    int32_t value = 0;
    vui_n64_binds_get(cfg.c_str(), 1, 1, 0, &kind, &value);
    EXPECT_EQ(kind, 4u);
    EXPECT_EQ(value, 1);

    launcher_binds_reset_player(m.get(), 1);  // a gamepad player: input.ini's entry and the pad device
    vui_n64_binds_init(cfg.c_str());
    vui_n64_binds_get(cfg.c_str(), 1, 1, 0, &kind, &value);
    EXPECT_NE(kind, 4u);
    vui_n64_binds_get(cfg.c_str(), 0, 0, 0, &kind, &value);
    EXPECT_EQ(value, kScancodeF2) << "the keyboard stays";
    char label[32];
    vui_n64_pad_binds_source(dir.file("input.ini").c_str(), kGuid, 1, label, sizeof label);
    EXPECT_STREQ(label, "b");

    launcher_model_set_source(m.get(), 0, 1, 0, nullptr, nullptr);
    launcher_binds_reset_player(m.get(), 1);
    vui_n64_binds_init(cfg.c_str());
    vui_n64_binds_get(cfg.c_str(), 0, 0, 0, &kind, &value);
    EXPECT_NE(value, kScancodeF2);
}

TEST_F(SiblingBinds, NesCameraKeysAndLightGunFlagsLiveInItsKeybindsIni) {
    game.zapper_offered = 1;
    open("NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini");
    const std::string path = dir.file("keybinds.ini");
    launcher_binds_set_camera(m.get(), 2, kScancodeF2);
    EXPECT_STREQ(m->camera_labels[2], "F2");
    vui_nes_binds_init(path.c_str());
    EXPECT_EQ(vui_nes_camera_bind_get(path.c_str(), 2), kScancodeF2);
    launcher_binds_reset_camera(m.get());
    EXPECT_STRNE(m->camera_labels[2], "F2");

    const bool mouse = m->zapper_mouse;
    launcher_model_toggle_zapper_mouse(m.get());
    int stored_mouse = -1, crosshair = -1;
    vui_nes_binds_init(path.c_str());
    vui_nes_zapper_get(path.c_str(), &stored_mouse, &crosshair);
    EXPECT_EQ(stored_mouse != 0, !mouse);
}

TEST_F(SiblingBinds, NesWithTheProductsShortcutsKeepsTheCameraOutOfTheFile) {
    game.assist_shortcuts = 1;
    open("NINTENDO ENTERTAINMENT SYSTEM", "keybinds.ini");
    launcher_binds_set_camera(m.get(), 2, kScancodeF2);
    EXPECT_STREQ(m->camera_labels[2], "");
}

TEST_F(SiblingBinds, SnesGamepadButtonsRewriteThePlayersLayout) {
    open("SUPER NINTENDO", "keybinds.ini");
    const std::string config = dir.file("config.ini");
    launcher_binds_set_pad_button(m.get(), 1, 4, 1, 0, 0);  // display a to the south button
    EXPECT_NE(read_text(config).find("Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, A, A, Y, X, Lb, Rb"),
              std::string::npos)
        << read_text(config);
    EXPECT_STREQ(m->bind_labels[0][4][1], "A");
    launcher_binds_set_button(m.get(), 2, 4, kScancodeA);
    EXPECT_STREQ(m->bind_labels[1][4][0], "A") << "player 2's rows, its tab closed";

    const std::string before = read_text(config);
    launcher_binds_set_pad_button(m.get(), 1, 8, 2, 0, 1);  // a stick axis: nothing
    launcher_binds_set_pad_button(m.get(), 1, 8, 2, 4, -1);  // a trigger pushed back: nothing
    EXPECT_EQ(read_text(config), before);
    launcher_binds_set_pad_button(m.get(), 1, 8, 2, 4, 1);  // l to the left trigger
    EXPECT_EQ(snes_gamepad_read_config_order(config.c_str(), 0).entry[10], "L2");
}

TEST_F(SiblingBinds, SnesLayoutsReadOverTheDefaults) {
    const std::string config = dir.file("config.ini");
    ASSERT_TRUE(write_text(config, "[gamepadmap]\n# note\nControlsP2 = A, B, X, Y, Start # five\n"));
    const SnesLayout two = snes_gamepad_read_config_order(config.c_str(), 1);
    EXPECT_EQ(two.entry[0], "A");
    EXPECT_EQ(two.entry[4], "Start");
    EXPECT_EQ(two.entry[5], "Start") << "the defaults past the list";
    EXPECT_EQ(two.entry[11], "Rb");
    EXPECT_EQ(snes_gamepad_read_config_order(config.c_str(), 0).entry[0], "DpadUp");

    const struct {
        const char* name;
        const char* shown;
    } labels[] = {{"Lb", "L1"}, {"rb", "R1"}, {"DpadLeft", "D-Pad Left"}, {"", "(unbound)"}, {"Guide", "Guide"}};
    for (const auto& l : labels) EXPECT_EQ(snes_gamepad_label(l.name), l.shown) << l.name;
}

TEST_F(SiblingBinds, SnesProfilesApplySaveRenameAndDelete) {
    open("SUPER NINTENDO", "keybinds.ini");
    const std::string config = dir.file("config.ini");
    give_pad(1);
    ASSERT_TRUE(write_text(config, std::string("[Controller.") + kGuid + "]\nControls = B, A\nName = Blue Pad\n"));
    m->settings.deadzone[0] = 33;
    EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 1);
    launcher_binds_apply_snes_pad_profile(m.get(), 1);
    EXPECT_EQ(m->settings.deadzone[0], 10) << "no Deadzone in the profile";
    EXPECT_STREQ(m->gamepad_name[0], "Blue Pad");
    EXPECT_EQ(snes_gamepad_read_config_order(config.c_str(), 0).entry[1], "A");

    m->settings.deadzone[0] = 140;
    launcher_binds_save_snes_gamepad(m.get(), 1);
    char value[64];
    EXPECT_EQ(snes_profile_get(config.c_str(), kGuid, "Deadzone", value, sizeof value), 1);
    EXPECT_STREQ(value, "100");
    launcher_binds_rename_snes_gamepad(m.get(), 1, "Red");
    EXPECT_EQ(snes_profile_get(config.c_str(), kGuid, "NameCustom", value, sizeof value), 1);
    EXPECT_STREQ(value, "1");
    launcher_binds_delete_snes_gamepad(m.get(), 1);
    EXPECT_EQ(launcher_binds_snes_profile_exists(m.get(), 1), 0);
    EXPECT_NE(read_text(config).find(std::string("[Controller.") + kGuid + "]"), std::string::npos) << "the section stays";
}

}  // namespace

}  // namespace sibling_binds_test
