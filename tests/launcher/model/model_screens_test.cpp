// The model's screens and prompts: views and the netplay screen notice, restoring defaults, the
// skip-launcher confirmation, the user folder, scrolling into view and the relay error texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "tests/launcher/model/model_fixture.h"

namespace model_screens_test {

namespace {

std::vector<int> g_screen_notices;

void note_screen(int entering) { g_screen_notices.push_back(entering); }

using launcher_model_fixture::make_model;

TEST(LauncherModelScreens, NetplayScreensAreAnnouncedOnceAndLeftAtTheDashboard) {
    g_screen_notices.clear();
    const int netplay_table = 0;  // any table: the build's netplay is inert
    ZorvLauncherCGameInfo game{};
    game.netplay_enabled = 1;
    game.netplay = reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(&netplay_table);
    game.netplay_screen_changed = note_screen;
    auto m = make_model(&game);
    launcher_model_set_view(m.get(), 3);
    launcher_model_set_view(m.get(), 7);
    launcher_model_set_view(m.get(), 1);
    launcher_model_set_view(m.get(), 0);
    launcher_model_set_view(m.get(), 10);
    EXPECT_EQ(g_screen_notices, (std::vector<int>{1, 0}));
    EXPECT_EQ(m->view, 0);
    launcher_model_open_config(m.get(), 12);
    EXPECT_EQ(m->view, 2);
    EXPECT_EQ(m->controller_tab, 7);
    EXPECT_STREQ(launcher_view_name(5), "Assist Tools");
    EXPECT_STREQ(launcher_view_name(8), "?");
    EXPECT_STREQ(launcher_hotkey_name(26), "Diagnostic capture mark");
    EXPECT_STREQ(launcher_hotkey_name(27), "Screenshot");
    EXPECT_STREQ(launcher_hotkey_name(28), "?");
    EXPECT_STREQ(launcher_button_name(0), "Up");
    EXPECT_STREQ(launcher_button_name(11), "Select");
    EXPECT_STREQ(launcher_button_name(12), "?");
    EXPECT_STREQ(launcher_button_name(-1), "?");
}

TEST(LauncherModelScreens, NetplayAutostartOpensTheLobbyView) {
    const int netplay_table = 0;
    const struct {
        const char* name;
        bool table;
        int32_t enabled;
        int32_t autostart;
        int32_t view;
        std::vector<int> notices;
    } cases[] = {
        {"netplay with autostart", true, 1, 1, 3, {1}},
        {"netplay without autostart", true, 1, 0, 0, {}},
        {"autostart without a table", false, 1, 1, 0, {}},
        {"autostart with netplay off", true, 0, 1, 0, {}},
    };
    for (const auto& c : cases) {
        g_screen_notices.clear();
        ZorvLauncherCGameInfo game{};
        game.netplay_enabled = c.enabled;
        game.netplay = c.table ? reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(&netplay_table) : nullptr;
        game.netplay_autostart = c.autostart;
        game.netplay_screen_changed = note_screen;
        auto m = make_model(&game);
        EXPECT_EQ(m->view, c.view) << c.name;
        EXPECT_EQ(m->netplay_screen, c.view == 3) << c.name;
        EXPECT_EQ(g_screen_notices, c.notices) << c.name;
    }
    g_screen_notices.clear();
}

TEST(LauncherModelScreens, NetplayRoomSeatsFollowThePlayerCount) {
    const struct {
        const char* system;
        int32_t players;
        int32_t seats;
    } cases[] = {
        {"PLAYSTATION", 0, 2}, {"PLAYSTATION", 1, 2}, {"PLAYSTATION", 4, 4}, {"PLAYSTATION", 12, 8},
        {"NINTENDO 64", 8, 4},  // the console's own limit comes first
    };
    for (const auto& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.system_name = c.system;
        game.player_count = c.players;
        auto m = make_model(&game);
        EXPECT_EQ(m->netplay_room_size, c.seats) << c.system << " " << c.players;
        EXPECT_FALSE(m->netplay_room_flag);
    }
    EXPECT_EQ(make_model(nullptr)->netplay_room_size, 2);
}

TEST(LauncherModelScreens, RestoringDefaultsKeepsReplayRecordingAndMendsTheRewindValues) {
    ZorvLauncherCSettings defaults{};
    defaults.rewind_interval = 30;
    defaults.rewind_depth = 75;
    defaults.run_ahead = 9;
    defaults.volume = 70;
    ZorvLauncherCGameInfo game{};
    game.record_replay_offered = 1;
    game.default_settings = &defaults;
    ZorvLauncherCSettings stored{};
    stored.record_replay = 1;
    stored.volume = 20;
    auto m = make_model(&game, &stored);
    launcher_model_request_restore_defaults(m.get());
    EXPECT_TRUE(m->restore_defaults_prompt);
    launcher_model_restore_defaults(m.get());
    EXPECT_FALSE(m->restore_defaults_prompt);
    EXPECT_EQ(m->settings.volume, 70);
    EXPECT_EQ(m->settings.record_replay, 1);
    EXPECT_EQ(m->settings.rewind_interval, 15);
    EXPECT_EQ(m->settings.rewind_depth, 50);
    EXPECT_EQ(m->settings.run_ahead, 4);

    auto bare = make_model(nullptr);
    launcher_model_request_restore_defaults(bare.get());
    EXPECT_FALSE(bare->restore_defaults_prompt);
    EXPECT_EQ(launcher_model_can_restore_defaults(bare.get()), 0);
}

TEST(LauncherModelScreens, SkippingTheLauncherNeedsAConfirmationButTurningItOffDoesNot) {
    auto m = make_model(nullptr);
    launcher_model_request_skip_toggle(m.get());
    EXPECT_TRUE(m->skip_prompt);
    EXPECT_EQ(m->settings.skip_launcher, 0);
    launcher_model_skip_cancel(m.get());
    EXPECT_FALSE(m->skip_prompt);
    launcher_model_request_skip_toggle(m.get());
    launcher_model_skip_confirm(m.get());
    EXPECT_EQ(m->settings.skip_launcher, 1);
    launcher_model_request_skip_toggle(m.get());
    EXPECT_EQ(m->settings.skip_launcher, 0);
    EXPECT_FALSE(m->skip_prompt);
}

TEST(LauncherModelScreens, UserFolderIsTheSettingsFileFolder) {
    struct Case {
        const char* settings_path;
        const char* expected;
    };
    const std::string long_path = "/" + std::string(600, 'd') + "/config.ini";
    const Case cases[] = {{"/home/p/.config/quarrel/config.ini", "/home/p/.config/quarrel/"},
                          {"config.ini", ""},
                          {nullptr, ""},
                          {long_path.c_str(), ""}};
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.settings_path = c.settings_path;
        auto m = make_model(&game);
        EXPECT_STREQ(launcher_model_user_dir(m.get()), c.expected) << (c.settings_path ? c.settings_path : "null");
    }
    EXPECT_STREQ(launcher_model_user_dir(nullptr), "");
}

TEST(LauncherModelScreens, ScrollIntoView) {
    struct Case {
        float top, bottom, view_top, view_bottom, margin, expected;
    };
    const Case cases[] = {
        {50, 80, 0, 100, 10, 0},      // inside
        {90, 120, 0, 100, 10, 30},    // below: bottom + margin - view bottom
        {20, 300, 0, 100, 10, 10},    // taller than the view: its top comes to the margin
        {5, 120, 0, 100, 10, 0},      // below and top already at the edge
        {-40, -10, 0, 100, 10, -50},  // above: scroll up
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(launcher_model_scroll_into_view(c.top, c.bottom, c.view_top, c.view_bottom, c.margin),
                        c.expected)
            << c.top << ".." << c.bottom;
    }
}

TEST(LauncherModelScreens, RelayErrorTexts) {
    EXPECT_STREQ(launcher_model_relay_error_text("host_relay_spectators", 0),
                 "A match carried by the host can't include spectators. Remove them and press Play again.");
    const char* unconnected = launcher_model_relay_error_text("relay_unavailable", 1);
    const char* unreachable = launcher_model_relay_error_text("relay_unavailable", 0);
    ASSERT_NE(unconnected, nullptr);
    ASSERT_NE(unreachable, nullptr);
    EXPECT_NE(std::string(unconnected), std::string(unreachable));
    EXPECT_EQ(launcher_model_relay_error_text("", 0), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text(nullptr, 0), nullptr);
    EXPECT_EQ(launcher_model_relay_error_text("ICE_NOT_CONNECTED", 0), nullptr);
    EXPECT_EQ(lps_streq_ci("PlayStation", "PLAYSTATION"), 1);
    EXPECT_EQ(lps_streq_ci("PlayStation", "PLAYSTATIONS"), 0);
    EXPECT_EQ(lps_streq_ci(nullptr, ""), 0);
}

}  // namespace

}  // namespace model_screens_test
