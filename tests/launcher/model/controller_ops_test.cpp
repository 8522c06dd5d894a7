// Controller operations: source cycles per console, the PS1 mouse pairing, pad modes, the start-up
// rules, visible players and tabs, and the binding captures including map-all.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "launcher/model/controller_ops.h"
#include "tests/launcher/model/model_fixture.h"

namespace controller_ops_test {

namespace {

using launcher_model_fixture::make_model;

ZorvLauncherCGameInfo psx_game(int32_t players) {
    ZorvLauncherCGameInfo g{};
    g.system_name = "PLAYSTATION";
    g.player_count = players;
    g.pad_modes_offered = 1;
    g.analog_allowed = 1;
    return g;
}

std::vector<int32_t> source_cycle(LauncherModel* m) {
    std::vector<int32_t> seen;
    m->settings.source[0] = 0;
    for (int i = 0; i < 6; ++i) {
        seen.push_back(m->settings.source[0]);
        launcher_model_cycle_player_src(m, 0);
    }
    return seen;
}

TEST(LauncherControllerOps, SourceCycleSkipsKindsTheConsoleDoesNotHave) {
    struct Case {
        const char* name;
        const char* system;
        int32_t mouse;
        int32_t guncon;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"snes, pointers allowed", "SUPER NINTENDO", 1, 1, {0, 1, 2, 0, 1, 2}},
        {"psx, mouse only", "PLAYSTATION", 1, 0, {0, 1, 2, 3, 0, 1}},
        {"psx, both", "PLAYSTATION", 1, 1, {0, 1, 2, 3, 4, 0}},
        {"psx, light gun only", "PLAYSTATION", 0, 1, {0, 1, 2, 4, 0, 1}},
    };
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.system_name = c.system;
        game.player_count = 2;
        game.mouse_allowed = c.mouse;
        game.guncon_allowed = c.guncon;
        auto m = make_model(&game);
        EXPECT_EQ(source_cycle(m.get()), c.expected) << c.name;
    }
}

TEST(LauncherControllerOps, SetSourceRefusesUnavailablePointersAndKeepsPadIdentity) {
    ZorvLauncherCGameInfo game{};
    game.system_name = "SUPER NINTENDO";
    game.mouse_allowed = 1;
    auto m = make_model(&game);
    launcher_model_set_source(m.get(), 1, 3, 0, nullptr, nullptr);
    EXPECT_EQ(m->settings.source[1], 0);
    launcher_model_set_source(m.get(), 9, 2, 4, nullptr, "0300abcd");
    EXPECT_EQ(m->settings.source[7], 2);
    EXPECT_EQ(m->settings.gamepad_slot[7], 5);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 7), "0300abcd");  // "Gamepad" names nothing
    launcher_model_set_source(m.get(), 7, 2, 0, "Arcade Stick", "0300abcd");
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 7), "Arcade Stick");
    launcher_model_set_source(m.get(), 7, 1, 0, nullptr, nullptr);
    EXPECT_STREQ(m->settings.gamepad_guid[7], "");
    EXPECT_EQ(m->settings.gamepad_slot[7], 0);
    EXPECT_STREQ(launcher_model_player_src_label(m.get(), 7), "Keyboard");
}

TEST(LauncherControllerOps, PadModeRules) {
    struct Case {
        const char* name;
        const char* system;
        int32_t negcon;
        int32_t source;
        int32_t before;
        int32_t mode;
        int32_t after;
    };
    const Case cases[] = {
        {"keyboard cannot go analog", "SUPER NINTENDO", 0, 1, 2, 1, 2},
        {"keyboard may go digital", "SUPER NINTENDO", 0, 1, 1, 2, 2},
        {"gamepad mode 0 is analog", "SUPER NINTENDO", 0, 2, 2, 0, 1},
        {"gamepad mode 5 is digital", "SUPER NINTENDO", 0, 2, 1, 5, 2},
        {"neGcon needs the psx", "SUPER NINTENDO", 1, 2, 1, 3, 1},
        {"neGcon on psx when offered", "PLAYSTATION", 1, 2, 1, 3, 3},
        {"neGcon on psx not offered", "PLAYSTATION", 0, 2, 1, 3, 1},
        {"psx table has no digital", "PLAYSTATION", 0, 2, 1, 2, 1},
    };
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.system_name = c.system;
        game.pad_modes_offered = game.analog_allowed = 1;
        game.negcon_offered = c.negcon;
        auto m = make_model(&game);
        m->settings.source[0] = c.source;
        m->settings.pad_mode[0] = c.before;
        launcher_model_set_pad_mode(m.get(), 0, c.mode);
        EXPECT_EQ(m->settings.pad_mode[0], c.after) << c.name;
    }
}

TEST(LauncherControllerOps, PadModesAtStart) {
    struct Case {
        const char* name;
        const char* system;
        int32_t analog_allowed;
        int32_t policy;
        int32_t negcon;
        int32_t source;
        int32_t stored;
        int32_t expected;
    };
    const Case cases[] = {
        {"analog not allowed takes the policy", "SUPER NINTENDO", 0, 2, 0, 2, 1, 2},
        {"mode 0 becomes analog", "SUPER NINTENDO", 1, 0, 0, 2, 0, 1},
        {"keyboard becomes digital", "SUPER NINTENDO", 1, 0, 0, 1, 1, 2},
        {"unavailable neGcon becomes analog", "SUPER NINTENDO", 1, 0, 1, 2, 3, 1},
        {"neGcon stays on psx", "PLAYSTATION", 1, 0, 1, 1, 3, 3},
        {"psx table: unknown mode becomes its first", "PLAYSTATION", 1, 0, 0, 1, 2, 1},
    };
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.system_name = c.system;
        game.pad_modes_offered = 1;
        game.analog_allowed = c.analog_allowed;
        game.analog_policy = c.policy;
        game.negcon_offered = c.negcon;
        ZorvLauncherCSettings stored{};
        stored.source[0] = c.source;
        stored.pad_mode[0] = c.stored;
        auto m = make_model(&game, &stored);
        EXPECT_EQ(m->settings.pad_mode[0], c.expected) << c.name;
    }
}

TEST(LauncherControllerOps, MousePairingMovesThePadAndKeepsOnePadPerPort) {
    ZorvLauncherCGameInfo game = psx_game(1);
    game.mouse_allowed = 1;
    auto m = make_model(&game);
    launcher_model_set_primary_source(m.get(), 2, 0, "Pad", "guid-a");
    launcher_model_set_primary_source(m.get(), 3, 0, nullptr, nullptr);
    EXPECT_EQ(m->settings.source[0], 3);
    EXPECT_EQ(m->settings.source[1], 2);  // the pad moved to port 2
    EXPECT_STREQ(m->settings.gamepad_guid[1], "guid-a");
    EXPECT_EQ(launcher_model_mouse_pair_port(m.get()), 1);
    EXPECT_EQ(launcher_model_mouse_pair_pad_seat(m.get()), 1);
    EXPECT_EQ(launcher_model_player_tabs(m.get()), 2);

    launcher_model_set_mouse_pair_port(m.get(), 2);
    EXPECT_EQ(m->settings.source[1], 3);
    EXPECT_STREQ(m->settings.gamepad_guid[0], "guid-a");
    EXPECT_STREQ(m->gamepad_name[0], "Pad");
    EXPECT_EQ(launcher_model_mouse_pair_pad_seat(m.get()), 0);
    launcher_model_set_mouse_pair_port(m.get(), 3);
    EXPECT_EQ(launcher_model_mouse_pair_port(m.get()), 2);

    launcher_model_set_primary_source(m.get(), 3, 0, nullptr, nullptr);  // mouse already on port 2
    EXPECT_EQ(m->settings.source[0], 2);
    launcher_model_set_primary_source(m.get(), 1, 0, nullptr, nullptr);
    EXPECT_EQ(m->settings.source[0], 1);
    EXPECT_EQ(m->settings.source[1], 0);  // choosing another kind drops the mouse on port 2
}

TEST(LauncherControllerOps, ChoosingPlayerTwosPadForPlayerOneClearsPlayerTwo) {
    ZorvLauncherCGameInfo game = psx_game(1);
    game.mouse_allowed = 1;
    auto m = make_model(&game);
    launcher_model_set_source(m.get(), 1, 2, 1, "Pad", "guid-b");
    launcher_model_set_primary_source(m.get(), 2, 1, "Pad", "guid-b");
    EXPECT_EQ(m->settings.source[0], 2);
    EXPECT_EQ(m->settings.source[1], 0);
    EXPECT_STREQ(m->settings.gamepad_guid[1], "");

    launcher_model_set_source(m.get(), 1, 2, 2, "Other", "guid-c");
    launcher_model_set_primary_source(m.get(), 2, 1, "Pad", "guid-b");
    EXPECT_EQ(m->settings.source[1], 2);
}

TEST(LauncherControllerOps, VisiblePlayersAndTabsFollowTheMultitap) {
    ZorvLauncherCGameInfo game = psx_game(5);
    auto m = make_model(&game);
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 2);
    m->settings.multitap = 1;
    EXPECT_EQ(launcher_model_visible_player_count(m.get()), 5);
    EXPECT_EQ(launcher_model_player_tabs(m.get()), 5);
    launcher_model_set_player_tab(m.get(), 9);
    EXPECT_EQ(launcher_model_player_tab(m.get()), 4);

    game.single_controller_page = 1;
    auto single = make_model(&game);
    EXPECT_EQ(launcher_model_player_tabs(single.get()), 0);

    ZorvLauncherCGameInfo solo = psx_game(1);
    auto one = make_model(&solo);
    EXPECT_EQ(launcher_model_player_tabs(one.get()), 0);
}

TEST(LauncherControllerOps, MapAllVisitsThePsxButtonsInOrderThenEnds) {
    ZorvLauncherCGameInfo game = psx_game(2);
    auto m = make_model(&game);
    launcher_model_set_source(m.get(), 0, 2, 0, "Pad", "guid-a");
    launcher_model_begin_map_all(m.get());
    std::vector<int32_t> order;
    for (int i = 0; i < 24; ++i) {
        ASSERT_TRUE(m->capture_active) << i;
        ASSERT_TRUE(m->capture_pad) << i;
        order.push_back(m->capture_button);
        launcher_model_set_captured_pad(m.get(), 100 + i);
        launcher_model_map_all_advance(m.get());
    }
    const std::vector<int32_t> expected = {0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                           20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(m->capture_active);
    EXPECT_FALSE(m->map_all);
    EXPECT_EQ(m->settings.pad_binds[0][6], 108);  // Cross was the ninth asked for
    EXPECT_EQ(m->settings.key_binds[0][6], 0);
}

TEST(LauncherControllerOps, MapAllIsPsxOnlyAndAKeyboardCapturesKeys) {
    ZorvLauncherCGameInfo snes{};
    snes.system_name = "SUPER NINTENDO";
    auto s = make_model(&snes);
    launcher_model_begin_map_all(s.get());
    EXPECT_FALSE(s->map_all);

    ZorvLauncherCGameInfo game = psx_game(2);
    auto m = make_model(&game);
    m->settings.source[0] = 1;
    launcher_model_begin_map_all(m.get());
    EXPECT_TRUE(m->capture_active);
    EXPECT_FALSE(m->capture_pad);
    launcher_model_set_captured_pad(m.get(), 7);  // not a pad capture: ignored
    EXPECT_EQ(m->settings.pad_binds[0][0], 0);
    launcher_model_set_captured_key(m.get(), 42);
    EXPECT_EQ(m->settings.key_binds[0][0], 42);
}

TEST(LauncherControllerOps, CapturesStoreIntoTheOpenTabOrTheAssistTable) {
    ZorvLauncherCGameInfo game = psx_game(2);
    game.assist_count = 3;
    game.assist_modifier = 3;  // action 2
    auto m = make_model(&game);
    launcher_model_set_player_tab(m.get(), 1);
    launcher_model_begin_capture(m.get(), 5);
    EXPECT_TRUE(m->capture_active);
    launcher_model_set_captured_key(m.get(), 77);
    EXPECT_EQ(m->settings.key_binds[1][5], 77);
    EXPECT_FALSE(m->capture_active);
    launcher_model_set_captured_key(m.get(), 78);  // no capture running
    EXPECT_EQ(m->settings.key_binds[1][5], 77);

    launcher_model_begin_capture_slot(m.get(), 5, 1);
    launcher_model_set_captured_key(m.get(), 99);
    EXPECT_EQ(m->settings.key_binds[1][5], 77);  // the second slot never overwrites the first

    launcher_model_begin_capture(m.get(), 24);  // beyond the pad's buttons
    EXPECT_FALSE(m->capture_active);

    launcher_model_begin_capture(m.get(), 2);
    launcher_model_begin_pad_capture(m.get(), -1);  // turns the running capture into a pad capture
    launcher_model_set_captured_pad(m.get(), 12);
    EXPECT_EQ(m->settings.pad_binds[1][2], 12);

    launcher_model_begin_assist_capture(m.get(), 2, 1);
    launcher_model_set_captured_pad(m.get(),
                                    launcher_model_assist_pad_button_capture_binding(m.get(), 2, 4));
    EXPECT_EQ(m->settings.assist_pads[2], 1000 + 16);
    launcher_model_begin_assist_capture(m.get(), 3, 0);  // beyond the action count
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m.get(), 0, 4), 5);
    EXPECT_EQ(launcher_model_assist_pad_button_capture_binding(m.get(), 0, 32), 0);

    launcher_model_begin_hk_capture(m.get(), 26);
    EXPECT_TRUE(m->hotkey_capture);
    launcher_model_begin_capture(m.get(), 0);
    EXPECT_FALSE(m->hotkey_capture);
    launcher_model_begin_hk_capture(m.get(), 28);
    EXPECT_FALSE(m->hotkey_capture);
}

TEST(LauncherControllerOps, ResetsRestoreTheRememberedDefaults) {
    const int32_t key_defaults[] = {30, 31};
    const int32_t pad_defaults[] = {4, 5};
    ZorvLauncherCSettings defaults{};
    defaults.key_binds[1][3] = 55;
    ZorvLauncherCGameInfo game = psx_game(2);
    game.assist_count = 2;
    game.assist_key_defaults = key_defaults;
    game.assist_pad_defaults = pad_defaults;
    game.default_settings = &defaults;
    game.settings_bindings = 1;
    ZorvLauncherCSettings stored{};
    stored.assist_keys[0] = 90;
    auto m = make_model(&game, &stored);
    m->settings.assist_pads[1] = 9;
    m->settings.key_binds[1][3] = 1;
    launcher_model_reset_assist_bindings(m.get());
    EXPECT_EQ(m->settings.assist_keys[0], 30);
    EXPECT_EQ(m->settings.assist_pads[1], 5);
    launcher_model_reset_player_bindings(m.get(), 1);
    EXPECT_EQ(m->settings.key_binds[1][3], 55);
}

TEST(LauncherControllerOps, MouseAndMotionDefaultsAtStart) {
    ZorvLauncherCGameInfo game{};
    game.keyboard_mouse_offered = 1;
    game.gyro_offered = 1;
    game.coarse_deadzone = 1;
    auto fresh = make_model(&game);
    EXPECT_EQ(fresh->settings.source[0], 1);
    EXPECT_EQ(fresh->settings.keyboard_mouse, 1);
    EXPECT_FLOAT_EQ(fresh->settings.mouse_sensitivity, 0.06f);
    EXPECT_EQ(fresh->settings.mouse_invert_y, 1);
    EXPECT_EQ(fresh->settings.mouse_bind[1], 2);
    EXPECT_EQ(fresh->settings.mouse_bind[2], -1);
    EXPECT_FLOAT_EQ(fresh->settings.gyro_sensitivity, 1.0f);
    EXPECT_STREQ(launcher_model_player_src_label(fresh.get(), 0), "Keyboard + Mouse");

    ZorvLauncherCSettings stored{};
    stored.source[0] = 2;
    stored.mouse_sensitivity = 0.9f;
    stored.gyro_sensitivity = 9.0f;
    stored.deadzone[0] = 47;
    stored.deadzone[1] = 12;
    auto kept = make_model(&game, &stored);
    EXPECT_EQ(kept->settings.source[0], 2);
    EXPECT_FLOAT_EQ(kept->settings.mouse_sensitivity, 0.5f);
    EXPECT_FLOAT_EQ(kept->settings.gyro_sensitivity, 4.0f);
    EXPECT_EQ(kept->settings.deadzone[0], 45);
    EXPECT_EQ(kept->settings.deadzone[1], 45);
}

TEST(LauncherControllerOps, ActiveButtonCountComesFromTheProfile) {
    ZorvLauncherCGameInfo game = psx_game(2);
    auto psx = make_model(&game);
    EXPECT_EQ(launcher_model_active_button_count(psx.get(), 0), 24);
    ZorvLauncherCGameInfo snes{};
    snes.system_name = "SUPER NINTENDO";
    auto s = make_model(&snes);
    EXPECT_EQ(launcher_model_active_button_count(s.get(), 0), 12);
    EXPECT_EQ(launcher_model_active_button_count(nullptr, 0), 12);
}

TEST(LauncherControllerOps, MultitapTurningOffClampsTheOpenTab) {
    ZorvLauncherCGameInfo game = psx_game(5);
    ZorvLauncherCSettings stored{};
    stored.multitap = 1;
    auto m = make_model(&game, &stored);
    launcher_model_set_player_tab(m.get(), 4);
    launcher_model_toggle_multitap(m.get());
    EXPECT_EQ(launcher_model_multitap_enabled(m.get()), 0);
    EXPECT_EQ(m->controller_tab, 1);

    ZorvLauncherCGameInfo two = psx_game(2);
    auto t = make_model(&two);
    launcher_model_toggle_multitap(t.get());
    EXPECT_EQ(t->settings.multitap, 0);
}

TEST(LauncherControllerOps, MultitapAnalogAvailability) {
    struct Case {
        const char* name;
        const char* system;
        int32_t players;
        int32_t analog_allowed;
        int32_t policy;
        int expected;
    };
    const Case cases[] = {
        {"psx, four players", "PLAYSTATION", 4, 1, 0, 1},
        {"psx, digital-only policy", "PLAYSTATION", 4, 0, 2, 0},
        {"psx, analog policy without choice", "PLAYSTATION", 4, 0, 1, 1},
        {"psx, two players", "PLAYSTATION", 2, 1, 0, 0},
        {"snes, four players", "SUPER NINTENDO", 4, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.system_name = c.system;
        game.player_count = c.players;
        game.analog_allowed = c.analog_allowed;
        game.analog_policy = c.policy;
        auto m = make_model(&game);
        EXPECT_EQ(launcher_model_multitap_analog_available(m.get()), c.expected) << c.name;
        launcher_model_toggle_multitap_analog(m.get());
        EXPECT_EQ(m->settings.multitap_analog, c.expected) << c.name;
    }
}

TEST(LauncherControllerOps, AccessoryPortsFollowVisiblePlayersAndTheGameCap) {
    struct Case {
        const char* name;
        const char* system;
        int32_t players;
        int32_t ports;
        int expected;
    };
    const Case cases[] = {
        {"n64, four players, four ports", "NINTENDO 64", 4, 4, 4},
        {"n64 ignores the game cap", "NINTENDO 64", 4, 2, 4},
        {"snes, four players, two ports", "SUPER NINTENDO", 4, 2, 2},
        {"snes, eight players", "SUPER NINTENDO", 8, 8, 4},
        {"psx, multitap off", "PLAYSTATION", 5, 4, 2},
    };
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.system_name = c.system;
        game.player_count = c.players;
        game.accessory_ports = c.ports;
        auto m = make_model(&game);
        EXPECT_EQ(launcher_model_pak_ports(m.get()), c.expected) << c.name;
    }
}

}  // namespace

}  // namespace controller_ops_test
