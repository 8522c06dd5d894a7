// The gamepad entries of the input-source list, the pad-mode list and the two-column rule of the
// controller cards, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/launcher/window/gamepad_fixture.h"
#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/views/ui_cfg_cards.h"
#include "launcher/window/views/ui_hotkeys.h"
#include "launcher/window/views/ui_pad_sources.h"
#include "support/scratch_dir.h"

namespace pad_sources_test {

namespace {

using launcher_pad_test::pad;

std::unique_ptr<LauncherModel> model_for(ZorvLauncherCGameInfo* game, const char* system) {
    game->system_name = system;
    game->player_count = 2;
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), nullptr, game, nullptr);
    return m;
}

std::string describe(const PadChoice* list, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += std::string(list[i].label) + "|" + std::to_string(list[i].instance) + (list[i].connected ? "|on" : "|off");
        s += i + 1 < n ? ", " : "";
    }
    return s;
}

TEST(PadSourceChoices, PlayStationListsThePlayersOwnPadThenTheConnectedOnes) {
    ZorvLauncherCGameInfo game{};
    auto m = model_for(&game, "PLAYSTATION");
    testsupport::ScratchDir nothing_remembered("pad_sources");
    launcher_binds_load(m.get(), nullptr, nothing_remembered.file("keybinds.ini").c_str());
    const LauncherGamepadInfo pads[] = {pad(7, "Gamepad", "aaaa"), pad(8, "Stick", "bbbb"), pad(9, "Twin", "bbbb"),
                                        pad(10, "Nameless", "")};
    struct Case {
        const char* name;
        int source;
        const char* guid;
        const char* expected;
    };
    const Case cases[] = {
        {"keyboard player: the connected pads, one per GUID", 1, "", "Controller|7|on, Stick|8|on"},
        {"own pad away: listed first, disconnected", 2, "cccc", "My pad|4|off, Controller|7|on, Stick|8|on"},
        {"own pad connected: its instance is taken", 2, "bbbb", "My pad|8|on, Controller|7|on"},
    };
    for (const Case& c : cases) {
        launcher_model_set_source(m.get(), 1, c.source, 4, "My pad", c.guid);
        PadChoice out[32];
        const int n = pad_source_choices(m.get(), 1, pads, 4, out);
        EXPECT_EQ(describe(out, n), c.expected) << c.name;
    }
    launcher_binds_load(m.get(), nullptr, nullptr);
}

TEST(PadSourceChoices, OtherConsolesNumberIdenticalPads) {
    ZorvLauncherCGameInfo game{};
    auto m = model_for(&game, "SUPER NINTENDO");
    const LauncherGamepadInfo pads[] = {pad(3, "Pad", "aaaa"), pad(4, "Pad", "aaaa"), pad(5, "Pad", "aaaa"),
                                        pad(6, "", "dddd")};
    PadChoice out[32];
    const int n = pad_source_choices(m.get(), 0, pads, 4, out);
    EXPECT_EQ(describe(out, n), "Pad|3|on, Pad (2)|4|on, Pad (3)|5|on, Controller|6|on");
    EXPECT_EQ(pad_source_choices(m.get(), 0, nullptr, 4, out), 0);
    EXPECT_EQ(pad_source_choices(m.get(), 8, pads, 4, out), 0) << "players count 0..7";
}

TEST(PadModeOptions, FixedPolicyOrTheProfileTable) {
    ZorvLauncherCGameInfo game{};
    game.analog_allowed = 0;
    game.analog_policy = 2;
    auto fixed = model_for(&game, "PLAYSTATION");
    PadModeOpt modes[9];
    ASSERT_EQ(pad_mode_options(fixed.get(), modes), 1);
    EXPECT_EQ(modes[0].mode, 2);
    EXPECT_STREQ(modes[0].label, "D-Pad");

    game.analog_allowed = 1;
    auto table = model_for(&game, "PLAYSTATION");
    const int n = pad_mode_options(table.get(), modes);
    ASSERT_GE(n, 1);
    EXPECT_EQ(modes[0].mode, 1);
    EXPECT_STREQ(modes[0].label, "Auto") << "the PlayStation profile's one table entry";
}

TEST(ControllerCards, TwoColumnsOnlyOffTheWindowedSettingAndFromSevenHundredSixty) {
    struct Case {
        int fullscreen;
        float width;
        bool two;
    };
    const Case cases[] = {{0, 2000.0f, false}, {1, 760.0f, true}, {2, 759.0f, false}, {2, 1200.0f, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(launcher_cfg_two_columns(c.fullscreen, c.width), c.two) << c.fullscreen << " " << c.width;
    }
}

TEST(ControllerCards, MotionCardReadsPlayerOnesPadByDeviceOrIdentity) {
    ZorvLauncherCGameInfo game{};
    auto m = model_for(&game, "PLAYSTATION");
    const LauncherGamepadInfo pads[] = {pad(3, "Left", "aaaa"), pad(5, "Right", "bbbb")};
    struct Case {
        const char* name;
        int source;
        int device;
        const char* guid;
        int found;
    };
    const Case cases[] = {
        {"by device alone", 2, 5, "", 1},
        {"by identity alone", 2, 0, "aaaa", 0},
        {"either when both are set", 2, 5, "aaaa", 0},
        {"an unlisted pad", 2, 7, "cccc", -1},
        {"no gamepad source", 1, 5, "bbbb", -1},
    };
    for (const Case& c : cases) {
        m->settings.source[0] = c.source;
        m->gamepad_device[0] = c.device;
        std::snprintf(m->settings.gamepad_guid[0], sizeof m->settings.gamepad_guid[0], "%s", c.guid);
        EXPECT_EQ(cfg_motion_pad(m.get(), pads, 2), c.found) << c.name;
    }
    EXPECT_EQ(cfg_motion_pad(m.get(), nullptr, 2), -1);
}

TEST(ControllerCards, MotionOutputScalesTheRateWithinItsRange) {
    EXPECT_FLOAT_EQ(cfg_motion_output(0.0f, 1.0f), 0.0f);
    EXPECT_FALSE(std::signbit(cfg_motion_output(0.0f, 1.0f))) << "a resting sensor reads +0";
    EXPECT_FLOAT_EQ(cfg_motion_output(1.0f, 2.0f), -256.0f);
    EXPECT_FLOAT_EQ(cfg_motion_output(-3.0f, 0.5f), 192.0f);
    EXPECT_FLOAT_EQ(cfg_motion_output(20.0f, 4.0f), -1536.0f);
    EXPECT_FLOAT_EQ(cfg_motion_output(-20.0f, 4.0f), 1536.0f);
}

}  // namespace

}  // namespace pad_sources_test
