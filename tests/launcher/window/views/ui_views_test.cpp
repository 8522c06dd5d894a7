// The assist page's rules without a window: when the speed slider and the controller column show,
// the pad binding texts, and the assist keys written into config.ini.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "launcher/bindings/assist_keys.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/views/ui_views.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace ui_views_test {

namespace {

TEST(AssistPage, FastForwardSliderOnlyForUnitScales) {
    struct Case {
        int scale, minimum, maximum;
        bool shown;
    };
    const Case cases[] = {{1, 2, 8, true}, {0, 2, 8, true}, {10, 10, 50, false}, {1, 4, 4, false}, {1, 5, 4, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(assist_fast_forward_shown(c.scale, c.minimum, c.maximum), c.shown) << c.scale << " " << c.minimum;
    }
}

TEST(AssistPage, ControllerColumnOnPlayStationNeedsAConnectedGamepad) {
    struct Case {
        const char* profile;
        bool gamepad, connected, shown;
    };
    const Case cases[] = {
        {"psx", false, false, false}, {"psx", true, false, false}, {"psx", true, true, true},
        {"snes", false, false, true}, {nullptr, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assist_pad_column_shown(c.profile, c.gamepad, c.connected), c.shown)
            << (c.profile != nullptr ? c.profile : "null") << " " << c.gamepad << c.connected;
    }
}

TEST(AssistPage, PadTextsWithTheSelectPrefixForSingleButtonsOnPlayStation) {
    struct Case {
        const char* profile;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"psx", 0, "(unbound)"},
        {"psx", 1, "select + a"},          // button 0
        {"psx", 5, "select + select"},     // button 4, SDL's "back"
        {"snes", 1, "a"},
        {"psx", 1000 + (1 << 0) + (1 << 1), "a + b"},  // a chord: no prefix
        {"psx", 1000, "(unbound)"},
    };
    for (const Case& c : cases) {
        char text[96];
        assist_pad_text(c.profile, c.code, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.profile << " " << c.code;
    }
}

TEST(PadLabels, ButtonsAxesAndChords) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "(unbound)"},   {-3, "(unbound)"},       {1, "a"},         {1001, "a"},
        {1003, "a + b"},    {105, "rightx+"},        {104, "rightx-"}, {101, "leftx+"},
        {10, "l1"},         {8, "l3"},               {1000 + (1 << 4) + (1 << 10), "select + r1"},
        {99, "button"},
    };
    for (const Case& c : cases) {
        char text[96];
        settings_pad_label(c.code, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.code;
    }
    char small[4];
    settings_pad_label(1003, small, sizeof small);
    EXPECT_STREQ(small, "a +");
}

TEST(AssistPage, AssistKeysGoToTheKeyMapSection) {
    testsupport::ScratchDir dir("assist_keys");
    const std::string config = dir.file("config.ini");
    ASSERT_TRUE(testsupport::write_text(config, "[KeyMap]\nFullscreen = F11\nRewind = F8,Ctrl+R\n"));
    ZorvLauncherCGameInfo game{};
    game.system_name = "PLAYSTATION";
    game.assist_count = 3;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    launcher_binds_load(m.get(), config.c_str(), nullptr);
    launcher_binds_set_assist_key(m.get(), 0, 59);  // F2 replaces the chord list
    launcher_binds_set_assist_key(m.get(), 2, 0);
    launcher_binds_set_assist_key(m.get(), 1, 300);  // a key SDL cannot name
    launcher_binds_set_assist_key(m.get(), 3, 43);  // beyond the game's assist count: nothing written
    launcher_binds_set_assist_key(m.get(), 4, 43);  // no such action
    EXPECT_EQ(testsupport::read_text(config),
              "[KeyMap]\nFullscreen = F11\nRewind = F2\nTurbo = None\nSaveStateMenu = None\n");
    EXPECT_EQ(m->settings.assist_keys[0], 59);
    EXPECT_EQ(launcher_binds_assist_unsaved(), 0);

    // Another console keeps its shortcuts elsewhere.
    ZorvLauncherCGameInfo other = game;
    other.system_name = "NES";
    launcher_model_init(m.get(), nullptr, &other, nullptr);
    launcher_binds_set_assist_key(m.get(), 0, 60);
    EXPECT_EQ(testsupport::read_text(config).find("F3"), std::string::npos);

    // A config.ini that cannot be written is reported on the card.
    const std::string folder = dir.file("folder.ini");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    launcher_binds_load(m.get(), folder.c_str(), nullptr);
    launcher_binds_set_assist_key(m.get(), 0, 60);
    EXPECT_EQ(launcher_binds_assist_unsaved(), 1);
    ASSERT_TRUE(testsupport::write_text(dir.file("plain"), "a file, not a folder"));
    launcher_binds_load(m.get(), (dir.file("plain") + "/config.ini").c_str(), nullptr);
    launcher_binds_set_assist_key(m.get(), 0, 60);
    EXPECT_EQ(launcher_binds_assist_unsaved(), 1);
    EXPECT_STREQ(launcher_binds_assist_unsaved_reason(), "cannot create a file in its folder: Not a directory");
    launcher_binds_load(m.get(), config.c_str(), nullptr);
    launcher_binds_set_assist_key(m.get(), 0, 60);
    EXPECT_EQ(launcher_binds_assist_unsaved(), 0);
    launcher_binds_load(m.get(), "", nullptr);
}

}  // namespace

}  // namespace ui_views_test
