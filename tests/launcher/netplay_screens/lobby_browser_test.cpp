// The lobby browser over a scripted netplay room, drawn without a window: the lobby rows and their
// join, the status that follows the connection, the players online and the online mode's sign-in.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/moderation/moderation_list.h"
#include "launcher/netplay_screens/lobby_browser.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/launcher/model/drawn_text_fixture.h"
#include "tests/launcher/netplay_screens/fake_netplay_room.h"

namespace lobby_browser_test {

namespace {

using fake_netplay::Room;

// The server's side of the browser.
struct Server {
    std::vector<ZorvLauncherCNetplayLobby> lobbies;
    std::vector<ZorvLauncherCNetplayOnlinePlayer> online;
    std::vector<std::string> joins;
    std::vector<std::string> blocked_pushes;
    int connected = 0;
    int connecting = 0;
    int sign_in = 2;
};
Server g_server;

ZorvLauncherCNetplayLobby lobby(const char* id, const char* name, int players, int capacity) {
    ZorvLauncherCNetplayLobby l{};
    std::snprintf(l.id, sizeof l.id, "%s", id);
    std::snprintf(l.name, sizeof l.name, "%s", name);
    l.players = players;
    l.room_size = capacity;
    l.latency_ms = -1;
    return l;
}

ZorvLauncherCNetplayOnlinePlayer player(const char* name, const char* account, bool self = false) {
    ZorvLauncherCNetplayOnlinePlayer p{};
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.account_id, sizeof p.account_id, "%s", account);
    p.is_self = self ? 1 : 0;
    return p;
}

class LobbyBrowser : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        g_netplay_screen = NetplayScreenState{};
        g_netplay_screen.selected_lobby = -1;
        lobby_browser_reset_process();
        zorv_moderation_load(dir_.path().c_str());
        g_server = Server{};
        room_.in_lobby = 0;
        room_.browser();
        room_.set(4, +[](void*) { return g_server.connected; });
        room_.set(45, +[](void*) { return g_server.connecting; });
        room_.set(92, +[](void*) { return g_server.sign_in; });
        room_.set(9, +[](void*) { return int(g_server.lobbies.size()); });
        room_.set(10, +[](void*, int i, ZorvLauncherCNetplayLobby* out) {
            if (i < 0 || size_t(i) >= g_server.lobbies.size()) return 0;
            *out = g_server.lobbies[size_t(i)];
            return 1;
        });
        room_.set(14, +[](void*, const ZorvLauncherCNetplayLobby* l, const char*, const char*) {
            g_server.joins.emplace_back(l->id);
            return 0;
        });
        room_.set(84, +[](void*) { return int(g_server.online.size()); });
        room_.set(85, +[](void*, int i, ZorvLauncherCNetplayOnlinePlayer* out) {
            if (i < 0 || size_t(i) >= g_server.online.size()) return 0;
            *out = g_server.online[size_t(i)];
            return 1;
        });
        room_.set(99, +[](void*, const char* list) { g_server.blocked_pushes.emplace_back(list); });
        game_.netplay_enabled = 1;
        game_.netplay = room_.table();
        game_.player_count = 2;
        game_.system_name = "PLAYSTATION";
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        std::snprintf(m_->settings.netplay_nickname, sizeof m_->settings.netplay_nickname, "Ann");
        launcher_model_set_view(m_.get(), 3);
    }
    void TearDown() override {
        g_netplay_screen = NetplayScreenState{};
        lobby_browser_reset_process();
        zorv_moderation_load(dir_.path().c_str());
        g_server = Server{};
        DrawnTextGui::TearDown();
    }
    // Presses the Join button of the row whose players cell reads `players`: the column's header
    // reads "Join" as well.
    void join_row(const std::function<void()>& view, const std::string& players) {
        const ImVec2 header = place_of("Join");
        const ImVec2 row = place_of(players);
        ASSERT_GT(header.x, 0.0f);
        ASSERT_GT(row.y, header.y);
        const ImVec2 at(header.x + 20.0f, row.y);
        frames(view, 2, at);
        frames(view, 3, at, true);
    }
    std::function<void()> draw() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1100, 880));
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_lobby_browser(m_.get(), &theme_);
            ImGui::End();
        };
    }
    testsupport::ScratchDir dir_{"lobby-browser"};
    Room room_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(LobbyBrowser, TheRowsShowEachLobbyAndJoinTheOnePressed) {
    g_netplay_screen.mode = 1;
    std::string seen = frames(draw(), 3);
    EXPECT_TRUE(shows(seen, "No lobbies yet - host one.")) << seen;
    EXPECT_EQ(room_.list_requests, 1) << "the first frame asks for the list";
    auto a = lobby("lan:192.0.2.4:7777", "Ann's Lobby", 1, 2);
    a.latency_ms = 42;
    auto b = lobby("room-9", "", 3, 4);
    b.password_required = 1;
    b.link_kind = 1;
    b.spectators_allowed = 1;
    b.spectators = 1;
    b.spectator_capacity = 4;
    b.latency_ms = 80;
    b.latency_estimated = 1;
    auto c = lobby("room-10", "Quiet", 2, 2);
    c.password_required = 1;
    g_server.lobbies = {a, b, c};
    seen = frames(draw(), 3);
    for (const char* text : {"LOBBIES", "Lobby", "Players", "Spectators", "Latency", "Ann's Lobby", "1/2", "No",
                             "42 ms", "Unnamed lobby  [DEV-Odad] [locked]", "3/4", "1/4", "~80 ms", "Quiet  [locked]"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "No lobbies yet")) << seen;
    // The first row's Join button joins it.
    const auto view = draw();
    frames(view, 2);
    join_row(view, "1/2");
    ASSERT_EQ(g_server.joins, std::vector<std::string>{"lan:192.0.2.4:7777"});
    EXPECT_EQ(g_netplay_screen.selected_lobby, 0);
    EXPECT_TRUE(g_netplay_screen.lan_lobby);
}

TEST_F(LobbyBrowser, ALockedLobbyAsksForItsPassword) {
    g_netplay_screen.mode = 1;
    auto c = lobby("room-10", "Quiet", 2, 2);
    c.password_required = 1;
    g_server.lobbies = {c};
    const auto view = draw();
    frames(view, 3);
    join_row(view, "2/2");
    EXPECT_TRUE(g_server.joins.empty());
    EXPECT_TRUE(g_netplay_screen.join_lobby_prompt);
}

TEST_F(LobbyBrowser, TheConnectingStatusFollowsTheConnection) {
    struct Case {
        int connected, connecting;
        const char* status;
    };
    const Case cases[] = {
        {1, 0, ""},
        {0, 1, "Connecting to lobby server\xE2\x80\xA6"},
        {0, 0, "Could not reach lobby server."},
    };
    for (const Case& c : cases) {
        g_netplay_screen.mode = 2;
        g_netplay_screen.list_requested = true;
        std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "Connecting to lobby server\xE2\x80\xA6");
        g_server.connected = c.connected;
        g_server.connecting = c.connecting;
        const std::string seen = frames(draw(), 2);
        EXPECT_STREQ(g_netplay_screen.status, c.status) << c.connected << c.connecting;
        // The test font has no ellipsis glyph.
        if (c.status[0] != '\0') { EXPECT_TRUE(shows(seen, std::string(c.status, 20))) << seen; }
    }
    // Another status line is left alone.
    std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "Incorrect password.");
    frames(draw(), 2);
    EXPECT_STREQ(g_netplay_screen.status, "Incorrect password.");
}

TEST_F(LobbyBrowser, OnlineModeNeedsTheSignIn) {
    g_netplay_screen.mode = 2;
    g_server.sign_in = 0;
    frames(draw(), 2);
    EXPECT_EQ(m_->view, 9);
    EXPECT_EQ(room_.list_requests, 0);
}

TEST_F(LobbyBrowser, ThePlayersOnlineHideTheBlockedButNeverThePlayerHimself) {
    ASSERT_TRUE(testsupport::write_text(dir_.path() / "moderation.ini",
                                        "[ignored]\nacct-bea = Bea\n[blocked]\nacct-cal = Cal\nacct-me = Me\n"));
    zorv_moderation_load(dir_.path().c_str());
    g_netplay_screen.mode = 2;
    g_server.connected = 1;
    auto host = player("Dee", "acct-dee");
    host.hosting = 1;
    g_server.online = {player("Me", "acct-me", true), player("Bea", "acct-bea"), player("Cal", "acct-cal"), host};
    const std::string seen = frames(draw(), 3);
    for (const char* text : {"PLAYERS ONLINE", "Me", "(you)", "Bea", "(ignored)", "Dee", "Hosting", "Browsing"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "Cal")) << seen;
    ASSERT_FALSE(g_server.blocked_pushes.empty());
    EXPECT_EQ(g_server.blocked_pushes.back(), "acct-cal;acct-me");
    EXPECT_EQ(g_server.blocked_pushes.size(), 1u) << "pushed once while unchanged";
}

TEST_F(LobbyBrowser, NoNameOpensThePlayerNamePromptOnce) {
    m_->settings.netplay_nickname[0] = '\0';
    g_netplay_screen.mode = 1;
    frames(draw(), 2);
    EXPECT_TRUE(g_netplay_screen.player_name_prompt);
    g_netplay_screen.player_name_prompt = false;
    frames(draw(), 2);
    EXPECT_FALSE(g_netplay_screen.player_name_prompt) << "asked once per launcher run";
}

TEST_F(LobbyBrowser, TheNetworkSettingsAreReadOnceAndHandedToTheTable) {
    std::snprintf(m_->user_dir, sizeof m_->user_dir, "%s/", dir_.path().c_str());
    std::filesystem::create_directories(dir_.path() / "saves" / "netplay");
    ASSERT_TRUE(testsupport::write_text(dir_.path() / "saves" / "netplay" / "network settings",
                                        "lobby_url=wss://saved.example/np\npreferred_ip=192.0.2.4\npreferred_port=7790\n"));
    std::vector<std::string> urls;
    static std::vector<std::string>* s_urls = nullptr;
    s_urls = &urls;
    room_.set(2, +[](void*, const char* url) { s_urls->emplace_back(url); });
    room_.set(120, +[](void*, int on) { s_urls->push_back("loaded a " + std::to_string(on)); });
    room_.set(124, +[](void*, int on) { s_urls->push_back("loaded b " + std::to_string(on)); });
    g_netplay_screen.mode = 1;
    frames(draw(), 3);
    EXPECT_EQ(urls, (std::vector<std::string>{"wss://saved.example/np", "loaded b 1", "loaded a 1"}));
    EXPECT_STREQ(g_netplay_screen.port, "7790");
    EXPECT_STREQ(g_netplay_screen.host_ip, "Unavailable") << "the table offers no address to host on";
    EXPECT_STREQ(g_netplay_screen.preferred_ip, "192.0.2.4");
    frames(draw(), 2);
    EXPECT_EQ(urls.size(), 3u) << "once per process";
    s_urls = nullptr;
}

}  // namespace

}  // namespace lobby_browser_test
