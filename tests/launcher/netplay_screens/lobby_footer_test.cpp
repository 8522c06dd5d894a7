// The Lobby view's footer over a scripted room: the host's PLAY with its reasons to wait, the match
// settings it publishes and the launch it takes; a guest's side; and the shell following the room
// into and out of the Lobby view.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/netplay_screens/lobby_snapshot.h"
#include "launcher/netplay_screens/lobby_switch.h"
#include "support/lobby_screen.h"

namespace lobby_footer_test {

namespace {

using fake_netplay::Room;

// What the match-start operations saw and answer.
struct Start {
    std::vector<int> rollback;
    std::vector<int> delays;
    std::vector<int> predictions;
    std::vector<int> ready;
    int starts = 0;
    int start_result = 0;
    int pending = 0;
    int missing_mods = 0;
    int consumed = 0;
};
Start g_start;

TEST(LobbyPlayRules, AutoInputDelay) {
    struct Case {
        int latency;
        bool rollback;
        int delay;
    };
    const Case cases[] = {
        {0, true, 4},    {49, true, 4},   {50, true, 5},   {79, true, 5},   {80, true, 7},   {100, true, 7},
        {119, true, 7},  {120, true, 8},  {159, true, 8},  {160, true, 9},  {199, true, 9},  {200, true, 10},
        {900, true, 10}, {0, false, 4},   {-1, false, 4},  {1, false, 4},   {33, false, 4},  {34, false, 5},
        {100, false, 7}, {528, false, 19}, {529, false, 20}, {5000, false, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lobby_auto_input_delay(c.latency, c.rollback), c.delay) << c.latency << " ms, rollback " << c.rollback;
    }
}

TEST(LobbyPlayRules, PlayWaitsForTheFirstReason) {
    struct Case {
        const char* name;
        int members;
        bool cannot_launch;
        int own_files;
        int blocking;
        int file_needing;
        const char* reason;
    };
    const Case cases[] = {
        {"alone", 1, true, 1, 1, 1, "Waiting for another player to join"},
        {"no image", 2, true, 1, 1, 1, "Select your copy of the game first"},
        {"own files", 2, false, 1, 1, 1, "Select the files this lobby's mods need first"},
        {"a player not ready", 2, false, 0, 1, 1,
         "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"},
        {"a player's files", 2, false, 0, 0, 1, "Waiting for every player to select the files this lobby's mods need"},
        {"ready", 2, false, 0, 0, 0, nullptr},
        {"a watcher counts as a member", -2, false, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        auto s = std::make_unique<LobbySnapshot>();
        std::memset(s.get(), 0, sizeof *s);
        s->player_present[0] = 1;
        if (c.members == 2) s->player_present[3] = 1;
        if (c.members == -2) s->spectator_present[1] = 1;
        s->cannot_launch = c.cannot_launch ? 1 : 0;
        s->local_missing_count = c.own_files;
        s->blocking_count = c.blocking;
        s->file_needing_count = c.file_needing;
        const char* reason = lobby_play_blocker(*s);
        EXPECT_STREQ(reason != nullptr ? reason : "(none)", c.reason != nullptr ? c.reason : "(none)") << c.name;
    }
}

class LobbyFooter : public lobby_screen::LobbyScreen {
protected:
    LobbyFooter() : LobbyScreen("lobby-footer") {}
    void SetUp() override {
        open_room();
        g_start = Start();
        room_.members[2].ready = 1;  // everyone ready
        room_.set(23, +[](void*, int v) { g_start.ready.push_back(v); });
        room_.set(24, +[](void*, const ZorvLauncherCSettings*) {
            ++g_start.starts;
            return g_start.start_result;
        });
        room_.set(25, +[](void*) { return g_start.pending; });
        room_.set(26, +[](void*) { ++g_start.consumed; });
        room_.set(27, +[](void*, ZorvLauncherCNetplaySession* out) {
            out->active = 1;
            return 1;
        });
        room_.set(33, +[](void*, int v) { g_start.delays.push_back(v); });
        room_.set(40, +[](void*, int v) { g_start.rollback.push_back(v); });
        room_.set(42, +[](void*, int v) { g_start.predictions.push_back(v); });
        room_.set(59, +[](void*) { return g_start.missing_mods; });
        open_lobby();
    }
    std::function<void()> draw() {
        return in_screen([this] { draw_lobby_footer(model_.get(), &theme_, 20.0f, 800.0f, 1080.0f); });
    }
    // Presses the host's PLAY, at the middle of its 210 x 46 button.
    void press_play() {
        const ImVec2 play(1080.0f - 105.0f, 823.0f);
        frames(draw(), 2, play);
        frames(draw(), 3, play, true);
    }
};

TEST_F(LobbyFooter, TheHostStartsTheMatchAndTakesTheLaunch) {
    g_netplay_screen.rollback = true;
    g_start.pending = 1;
    const std::string seen = frames(draw(), 3);
    for (const char* text : {"Leave Lobby", "Settings", "PLAY"}) EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    press_play();
    EXPECT_EQ(g_start.starts, 1);
    EXPECT_EQ(g_start.rollback, std::vector<int>{1});
    // Bea's 87 ms is the largest latency of the others (the host's own row is skipped).
    EXPECT_EQ(g_start.delays, std::vector<int>{7});
    EXPECT_EQ(g_start.predictions, std::vector<int>{11});
    EXPECT_EQ(g_start.ready, std::vector<int>{1});
    EXPECT_EQ(g_netplay_screen.input_delay, 7);
    EXPECT_EQ(model_->exit_request, 1) << "the pending launch was taken";
    EXPECT_EQ(g_start.consumed, 1);
}

TEST_F(LobbyFooter, ChosenByHandDelayWithoutRollbackAndARefusedStart) {
    g_netplay_screen.manual_delay = true;
    g_netplay_screen.input_delay = 12;
    g_start.missing_mods = 1;
    frames(draw(), 3);
    press_play();
    EXPECT_EQ(g_start.rollback, std::vector<int>{0});
    EXPECT_TRUE(g_start.delays.empty()) << "a delay chosen by hand is left as it is";
    EXPECT_TRUE(g_start.predictions.empty()) << "no prediction without rollback";
    EXPECT_EQ(g_start.ready, std::vector<int>{0});
    EXPECT_STREQ(g_netplay_screen.status, "Starting match\xE2\x80\xA6");
    g_start.start_result = -1;
    press_play();
    EXPECT_STREQ(g_netplay_screen.status, "Could not start lobby (need at least two players, or server rejected start).");
    EXPECT_EQ(model_->exit_request, 0);
}

TEST_F(LobbyFooter, PlayStaysDisabledUntilSomebodyElseIsThere) {
    room_.members.resize(1);
    frames(draw(), 3);
    press_play();
    EXPECT_EQ(g_start.starts, 0);
    EXPECT_TRUE(g_start.rollback.empty());
}

TEST_F(LobbyFooter, AGuestWaitsOrSelectsTheirCopy) {
    room_.members[0].local = 0;
    room_.members[1].local = 1;
    std::string seen = frames(draw(), 3);
    EXPECT_TRUE(shows(seen, "Room Info")) << seen;
    EXPECT_TRUE(shows(seen, "Waiting for the host to start")) << seen;
    EXPECT_FALSE(shows(seen, "PLAY")) << seen;
    model_->image_path[0] = '\0';
    seen = frames(draw(), 3);
    EXPECT_TRUE(shows(seen, "Select Disc")) << seen;
    EXPECT_FALSE(shows(seen, "Waiting for the host to start")) << seen;
}

TEST_F(LobbyFooter, TheShellFollowsTheRoom) {
    struct Case {
        const char* name;
        bool in_lobby_slot;
        int in_lobby;
        bool lan;
        int view_before;
        int view_after;
    };
    const Case cases[] = {
        {"in a room, from the browser", true, 1, false, 3, 7},
        {"in a room, already there", true, 1, false, 7, 7},
        {"the room is gone", true, 0, true, 7, 3},
        {"no room, elsewhere", true, 0, false, 0, 0},
        {"without in_lobby, a LAN room", false, 0, true, 3, 7},
        {"without in_lobby, no LAN room", false, 0, false, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room_.in_lobby = c.in_lobby;
        room_.slots[16] = nullptr;
        if (c.in_lobby_slot) room_.set(16, +[](void* u) { return Room::of(u).in_lobby; });
        g_netplay_screen.lan_lobby = c.lan;
        g_netplay_screen.list_requested = true;
        g_netplay_screen.lobby_settings_open = true;
        std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "old");
        model_->view = c.view_before;
        np_follow_lobby(model_.get());
        EXPECT_EQ(model_->view, c.view_after);
        const bool left = c.view_before == 7 && c.view_after == 3;
        EXPECT_EQ(g_netplay_screen.list_requested, !left);
        EXPECT_EQ(g_netplay_screen.lobby_settings_open, !left);
        EXPECT_STREQ(g_netplay_screen.status, left ? "" : "old");
        if (left) {
            EXPECT_FALSE(g_netplay_screen.lan_lobby);
        }
    }
    // Without an enabled table the shell stays where it is.
    game_.netplay_enabled = 0;
    launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    model_->view = 7;
    room_.in_lobby = 0;
    np_follow_lobby(model_.get());
    EXPECT_EQ(model_->view, 7);
}

}  // namespace

}  // namespace lobby_footer_test
