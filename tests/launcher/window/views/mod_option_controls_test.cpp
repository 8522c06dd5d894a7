// Mod option controls: integer parsing and snapping, scaled-slider decimals, binding lists and their
// button texts, the audio-buffer slider's text, which runtime options the source card shows, and
// the source card editing the runtime settings through the product's settings provider.
#include <gtest/gtest.h>

#include <SDL.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "config/settings/player_settings_apply.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/views/ui_cfg_cards.h"
#include "launcher/window/views/ui_mod_options.h"
#include "tests/launcher/window/launcher_window_fixture.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "mods/package_store/selection/player_settings_mod.h"
#include "support/files.h"

namespace mod_option_controls_test {

namespace {

using launcher_window_test::LauncherWindowTest;

TEST(ModIntegerOption, TheShownValueParsesWholeNumbersElseTakesTheMinimum) {
    struct Case {
        const char* text;
        int64_t minimum, maximum, shown;
    };
    const Case cases[] = {
        {"37", 0, 100, 37},
        {"103", 0, 100, 100},
        {"  -5", -10, 10, -5},
        {"+7", 0, 10, 7},
        {"12abc", 10, 20, 10},
        {"abc", 10, 20, 10},
        {"", -5, 5, 0},
        {"", 10, 20, 10},
        {"99999999999999999999", 1, 50, 1},
        {"-9223372036854775808", LLONG_MIN, 0, LLONG_MIN},
        {"15 ", 10, 20, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mod_integer_shown(c.text, c.minimum, c.maximum), c.shown) << '"' << c.text << '"';
    }
}

TEST(ModIntegerOption, ACommittedValueIsClampedAndSnappedDownOntoTheStepGrid) {
    struct Case {
        int64_t value, minimum, maximum, step, stored;
    };
    const Case cases[] = {
        {37, 0, 100, 5, 35},   {103, 0, 100, 5, 100}, {-4, 0, 100, 5, 0},   {37, 0, 100, 1, 37},
        {37, 0, 100, 0, 37},   {12, 3, 50, 5, 8},     {-7, -10, 10, 4, -10}, {-6, -10, 10, 4, -6},
        {LLONG_MAX, LLONG_MIN, LLONG_MAX, 10, LLONG_MAX - 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mod_integer_committed(c.value, c.minimum, c.maximum, c.step), c.stored)
            << c.value << " in " << c.minimum << ".." << c.maximum << " step " << c.step;
    }
}

TEST(ModIntegerOption, ScaledSlidersShowOneDecimalMorePerFactorOfTen) {
    const std::pair<int64_t, int> cases[] = {{2, 1}, {10, 1}, {19, 1}, {20, 2}, {100, 2}, {199, 2},
                                             {200, 3}, {1999, 3}, {2000, 4}};
    for (const auto& [divisor, decimals] : cases) EXPECT_EQ(mod_integer_decimals(divisor), decimals) << divisor;
}

TEST(ModBindingOption, ListsSplitIntoThreeSlotsAndJoinWithoutTrailingNone) {
    struct Case {
        const char* value;
        const char* slots[3];
        const char* joined;
    };
    const Case cases[] = {
        {"key:4,none,mouse:1", {"key:4", "none", "mouse:1"}, "key:4,none,mouse:1"},
        {"key:4", {"key:4", "none", "none"}, "key:4"},
        {"key:4,wheel:up", {"key:4", "wheel:up", "none"}, "key:4,wheel:up"},
        {"a,b,c,d", {"a", "b", "c"}, "a,b,c"},
        {"", {"", "none", "none"}, ""},
        {"key:4,,", {"key:4", "", ""}, "key:4,,"},
        {"none,none,none", {"none", "none", "none"}, "none"},
    };
    for (const Case& c : cases) {
        char slots[3][128];
        mod_binding_slots(c.value, slots);
        for (int i = 0; i < 3; ++i) EXPECT_STREQ(slots[i], c.slots[i]) << c.value << " slot " << i;
        char joined[128];
        mod_binding_join(slots, joined, sizeof joined);
        EXPECT_STREQ(joined, c.joined) << c.value;
    }
    // Right-clicking the third slot of key:4,none,mouse:1 stores key:4 alone.
    char slots[3][128];
    mod_binding_slots("key:4,none,mouse:1", slots);
    std::strcpy(slots[2], "none");
    char joined[128];
    mod_binding_join(slots, joined, sizeof joined);
    EXPECT_STREQ(joined, "key:4");
}

TEST(ModBindingOption, SlotButtonTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"none", "Add..."},          {"", "Add..."},           {"wheel:up", "Wheel up"},
        {"wheel:down", "Wheel down"}, {"mouse:1", "Left mouse"}, {"mouse:2", "Middle mouse"},
        {"mouse:3", "Right mouse"},  {"mouse:4", "Mouse X1"},  {"mouse:5", "Mouse X2"},
        {"mouse:6", "mouse:6"},      {"mouse:", "mouse:"},     {"key:4", "A"},
        {"key:40", "Return"},        {"key:0", "key:0"},       {"key:512", "key:512"},
        {"key:4x", "key:4x"},        {"pad:3", "pad:3"},       {"None", "None"},
    };
    for (const auto& [slot, text] : cases) EXPECT_STREQ(mod_binding_label(slot), text) << slot;
}

TEST(SourceCardOptions, WhichRuntimeOptionsAPlayerSees) {
    struct Case {
        const char* id;
        int source;
        const char* pad;
        bool shown;
    };
    const Case cases[] = {
        {"controller.anti_deadzone", 1, "", true},
        {"controller.anti_deadzone", 2, "Desk Pad", true},
        {"video.bloom", 1, "", false},
        {"controllers.x", 1, "", false},
        {"controller.mouse_capture", 3, "", true},
        {"controller.mouse_capture", 1, "", false},
        {"controller.mouse_sensitivity", 2, "JogCon", false},
        {"controller.experimental_jogcon_force_feedback_invert", 2, "Namco JogCon (USB)", true},
        {"controller.experimental_jogcon_force_feedback_invert", 2, "my jOGcON", true},
        {"controller.experimental_jogcon_force_feedback_invert", 2, "Jog Con", false},
        {"controller.experimental_jogcon_force_feedback_invert", 1, "JogCon", false},
        {"controller.experimental_jogcon_force_feedback_invert", 2, "jogco", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cfg_controller_option_shown(c.id, c.source, c.pad), c.shown) << c.id << " source " << c.source
                                                                                << " pad " << c.pad;
    }
    EXPECT_FALSE(cfg_controller_option_shown(nullptr, 1, ""));
}

// A provider that keeps the last option it was given and refuses the value "bad".
std::string g_stored;
const char* g_error_text = "";
int keep_option(void*, const char*, const char* feature, const char* option, const char* value) {
    if (std::strcmp(value, "bad") == 0) return 0;
    g_stored = std::string(feature) + "/" + option + "=" + value;
    return 1;
}
const char* error_text(void*) { return g_error_text; }

TEST(ModTextBrowse, APickedPathIsStoredAndARefusalGoesToTheModStatus) {
    ZorvLauncherCModProvider provider{};
    provider.feature_set_option = keep_option;
    provider.error = error_text;
    ZorvLauncherCGameInfo game{};
    game.mod_provider = &provider;
    auto model = std::make_unique<LauncherModel>();
    LauncherModel& m = *model;
    m.game = &game;
    g_stored.clear();
    g_error_text = "";
    vui_mod_text_browse(&m, "pkg", "feat", "path", "/discs/a.bin");
    EXPECT_EQ(g_stored, "feat/path=/discs/a.bin");
    EXPECT_STREQ(m.mod_status, "");
    g_stored.clear();
    vui_mod_text_browse(&m, "pkg", "feat", "path", nullptr);
    vui_mod_text_browse(&m, "pkg", "feat", "path", "");
    EXPECT_EQ(g_stored, "") << "a cancelled or empty pick stores nothing";
    vui_mod_text_browse(&m, "pkg", "feat", "path", "bad");
    EXPECT_STREQ(m.mod_status, "The mod operation failed.") << "the provider gave no text";
    g_error_text = "That path is not a disc image.";
    vui_mod_text_browse(&m, "pkg", "feat", "path", "bad");
    EXPECT_STREQ(m.mod_status, "That path is not a disc image.");
    g_stored.clear();
    const std::string long_path = "/" + std::string(127, 'd');
    vui_mod_text_browse(&m, "pkg", "feat", "path", long_path.c_str());
    EXPECT_EQ(g_stored, "") << "a path of 128 bytes is not handed on";
    EXPECT_STREQ(m.mod_status, "The chosen path is too long (at most 127 bytes).");
    vui_mod_text_browse(&m, "pkg", "feat", "path", long_path.substr(1).c_str());
    EXPECT_EQ(g_stored, "feat/path=" + long_path.substr(1)) << "127 bytes fit";
    provider.error = nullptr;
    mod_note_error(&m);
    EXPECT_STREQ(m.mod_status, "The mod operation failed.");
}

// The runtime settings come through the product's settings provider, over a mod runtime that lists
// nothing of its own and writes settings.toml in the test's folder.
int no_features(void*) { return 0; }
int no_feature(void*, int, ZorvLauncherCModFeature*) { return 0; }
int no_option(void*, const char*, const char*, int, ZorvLauncherCModOption*) { return 0; }
int no_enable(void*, const char*, const char*, int) { return 0; }
int no_set(void*, const char*, const char*, const char*, const char*) { return 0; }
const char* no_error(void*) { return ""; }

class SourceCardRuntimeOptions : public LauncherWindowTest {
protected:
    SourceCardRuntimeOptions() : LauncherWindowTest("source_card_options") {}
    void SetUp() override {
        LauncherWindowTest::SetUp();
        if (HasFatalFailure()) return;
        player_settings_mod_reset();
        player_settings_run_values_reset();
        inner_.error = no_error;
        inner_.feature_count = no_features;
        inner_.feature_get = no_feature;
        inner_.feature_option_get = no_option;
        inner_.feature_enable = no_enable;
        inner_.feature_set_option = no_set;
        game_.mod_provider = player_settings_wrap_provider(&inner_);
        player_settings_configure(settings_toml_, player_settings_baseline(false, false, false, 70, dir_.file("cards")));
        disc_ = dir_.file("game.cue");
        ASSERT_TRUE(testsupport::write_text(disc_, "FILE \"game.bin\" BINARY\n"));
        game_.title = "Options Test";
        game_.system_name = "PlayStation";
        game_.media_noun = "Disc";
        game_.hide_bindings_card = 1;
        config_ = dir_.file("config.ini");
        game_.settings_path = config_.c_str();
        launcher_model_init(m_.get(), nullptr, &game_, disc_.c_str());
        m_->disc.verdict = 1;  // a verified disc: mods may be edited
    }
    void TearDown() override {
        player_settings_mod_reset();
        player_settings_run_values_reset();
        LauncherWindowTest::TearDown();
    }
    std::string toml() { return testsupport::read_text(settings_toml_); }

    std::string settings_toml_ = dir_.file("settings.toml");
    std::string disc_;
    std::string config_;
    ZorvLauncherCModProvider inner_{};
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

// Player 1 on no input: "Analog anti-deadzone (0-32767)" with its field and step buttons, then the
// checkbox "Enable fallback Select shortcuts" (on by default), under the dead zone.
constexpr char kClicks[] = "view:controller;wait:3;click:64,458;wait:3;click:260,416;wait:3";

TEST_F(SourceCardRuntimeOptions, TheCheckboxAndTheStepButtonAreSavedToSettingsToml) {
    ASSERT_EQ(run(m_.get(), kClicks, "psx"), 2);
    EXPECT_NE(toml().find("select_shortcuts = false"), std::string::npos) << toml();
    EXPECT_NE(toml().find("anti_deadzone = 1\n"), std::string::npos) << toml();
    EXPECT_STREQ(m_->mod_status, "");
}

TEST_F(SourceCardRuntimeOptions, TheOptionsAreDisabledWhileModsCannotBeOpened) {
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, &game_, nullptr);  // no disc chosen yet
    ASSERT_EQ(run(m.get(), kClicks, "psx"), 2);
    EXPECT_EQ(toml().find("select_shortcuts"), std::string::npos) << toml();
    EXPECT_EQ(toml().find("anti_deadzone"), std::string::npos) << toml();
    // The same clicks with a verified disc write both: they land on the controls.
    ASSERT_EQ(run(m_.get(), kClicks, "psx"), 2);
    EXPECT_NE(toml().find("select_shortcuts = false"), std::string::npos) << toml();
    EXPECT_NE(toml().find("anti_deadzone = 1\n"), std::string::npos) << toml();
}

}  // namespace

}  // namespace mod_option_controls_test
