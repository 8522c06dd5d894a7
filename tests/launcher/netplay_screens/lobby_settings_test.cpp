// The Lobby Settings dialog and the Lobby view's footer over a scripted netplay room: the room's
// addresses for LAN and online rooms, the match settings the host edits and a guest only reads.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/netplay_screens/lobby_settings.h"
#include "support/lobby_screen.h"

namespace lobby_settings_test {

namespace {

// What the room's match-settings operations saw and answer.
struct Match {
    int delay = 5;
    int prediction = 8;
    int rollback = 1;
    int public_calls = 0;
    const char* public_ip = "203.0.113.9";
    std::vector<int> delays_set;
    std::vector<int> predictions_set;
    int connection = 2;
    std::vector<int> connections_set;
    int left = 0;
};
Match g_match;

class LobbySettings : public lobby_screen::LobbyScreen {
protected:
    LobbySettings() : LobbyScreen("lobby-settings") {}
    void SetUp() override {
        open_room();
        g_match = Match();
        room_.set(12, +[](void*, char* out, int size) {
            ++g_match.public_calls;
            if (g_match.public_ip == nullptr) return 0;
            std::snprintf(out, size_t(size), "%s", g_match.public_ip);
            return 1;
        });
        room_.set(15, +[](void*) { ++g_match.left; });
        room_.set(32, +[](void*) { return g_match.delay; });
        room_.set(33, +[](void*, int v) { g_match.delays_set.push_back(v); });
        room_.set(39, +[](void*) { return g_match.rollback; });
        room_.set(41, +[](void*) { return g_match.prediction; });
        room_.set(42, +[](void*, int v) { g_match.predictions_set.push_back(v); });
        open_lobby();
        lobby_settings_repull();
    }
    void TearDown() override {
        lobby_settings_repull();
        LobbyScreen::TearDown();
    }
};

TEST(LobbyAddress, SplitAtTheLastColon) {
    struct Case {
        const char* address;
        const char* ip;
        const char* port;
    };
    const Case cases[] = {
        {"192.168.1.20:7001", "192.168.1.20", "7001"},
        {"lan-box", "lan-box", "7777"},
        {"", "", "7777"},
        {"fe80::1:9000", "fe80::1", "9000"},
        {"host:", "host", ""},
    };
    for (const Case& c : cases) {
        char ip[64];
        char port[16];
        lobby_split_address(c.address, ip, sizeof ip, port, sizeof port);
        EXPECT_STREQ(ip, c.ip) << c.address;
        EXPECT_STREQ(port, c.port) << c.address;
    }
}

TEST_F(LobbySettings, TheHostOpensItFromTheFooterInALanRoom) {
    g_netplay_screen.lan_lobby = true;
    std::snprintf(g_netplay_screen.lan_lobby_address, sizeof g_netplay_screen.lan_lobby_address, "10.0.0.2:7001");
    std::string seen = frames(lobby_and_footer(), 3);
    EXPECT_TRUE(shows(seen, "Leave Lobby")) << seen;
    EXPECT_FALSE(shows(seen, "Room Info"));
    seen = press(lobby_and_footer(), "Settings");
    EXPECT_TRUE(g_netplay_screen.lobby_settings_open);
    seen = frames(lobby_and_footer(), 3);
    for (const char* text : {"ROOM", "LAN IP Address", "Port", "10.0.0.2", "7001", "Public IP Address", "203.0.113.9",
                             "MATCH SETTINGS", "Manual Input Delay", "Manual Input Prediction"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "(set by the host)"));
    EXPECT_FALSE(shows(seen, "Multitap analog")) << "a game without multitap seats";
    EXPECT_EQ(g_match.public_calls, 1) << "the public address is asked once";
    press(lobby_and_footer(), "Close");
    EXPECT_FALSE(g_netplay_screen.lobby_settings_open);
    EXPECT_FALSE(shows(frames(lobby_and_footer(), 3), "MATCH SETTINGS"));
}

TEST_F(LobbySettings, NoPublicAddressReadsUnavailable) {
    g_match.public_ip = "";
    g_netplay_screen.lan_lobby = true;
    g_netplay_screen.lobby_settings_open = true;
    const std::string seen = frames(lobby_and_footer(), 3);
    EXPECT_TRUE(shows(seen, "Unavailable")) << seen;
    EXPECT_TRUE(shows(seen, "7777")) << "no address: the default port";
}

TEST_F(LobbySettings, AGuestReadsTheOnlineRoomAndTheHostsSettings) {
    guest();
    room_.set(1, +[](void*) { return "lobby.example.net"; });
    room_.set(121, +[](void*, char* out, int size) {
        std::snprintf(out, size_t(size), "Relayed via eu-west");
        return 1;
    });
    g_match.delay = 31;  // out of range: shown clamped
    std::string seen = frames(lobby_and_footer(), 3);
    EXPECT_TRUE(shows(seen, "Room Info")) << seen;
    press(lobby_and_footer(), "Room Info");
    seen = frames(lobby_and_footer(), 3);
    for (const char* text : {"Lobby Server", "lobby.example.net", "Match Relay", "Relayed via eu-west",
                             "(set by the host)"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "LAN IP Address"));
    EXPECT_EQ(g_netplay_screen.input_delay, 20);
    g_match.delay = 7;
    frames(lobby_and_footer(), 2);
    EXPECT_EQ(g_netplay_screen.input_delay, 7) << "a guest follows the room every frame";
    g_netplay_screen.manual_delay = true;
    press(lobby_and_footer(), "+");
    EXPECT_TRUE(g_match.delays_set.empty()) << "a guest's controls are disabled";
}

TEST_F(LobbySettings, TheServerFallsBackToTheSavedAddressThenAName) {
    g_netplay_screen.lobby_settings_open = true;
    EXPECT_TRUE(shows(frames(lobby_and_footer(), 3), "lobby server"));
    std::snprintf(g_netplay_screen.lobby_url, sizeof g_netplay_screen.lobby_url, "wss://saved.example.org");
    room_.set(1, +[](void*) { return ""; });
    EXPECT_TRUE(shows(frames(lobby_and_footer(), 3), "wss://saved.example.org"));
}

TEST_F(LobbySettings, TheHostPullsOnceAndSetsTheDelay) {
    g_netplay_screen.lobby_settings_open = true;
    frames(lobby_and_footer(), 3);
    EXPECT_EQ(g_netplay_screen.input_delay, 5);
    EXPECT_EQ(g_netplay_screen.input_prediction, 8);
    EXPECT_TRUE(g_netplay_screen.rollback);
    g_match.delay = 9;
    frames(lobby_and_footer(), 2);
    EXPECT_EQ(g_netplay_screen.input_delay, 5) << "the host's edits are not overwritten";
    press(lobby_and_footer(), "+");
    EXPECT_TRUE(g_match.delays_set.empty()) << "the field is off until Manual Input Delay is on";
    g_netplay_screen.manual_delay = true;
    frames(lobby_and_footer(), 2);
    press(lobby_and_footer(), "+");
    ASSERT_FALSE(g_match.delays_set.empty());
    EXPECT_EQ(g_match.delays_set.back(), 6);
    g_netplay_screen.input_delay = 20;
    frames(lobby_and_footer(), 2);
    press(lobby_and_footer(), "+");
    EXPECT_EQ(g_match.delays_set.back(), 20) << "clamped to 2..20";
    lobby_settings_repull();
    frames(lobby_and_footer(), 2);
    EXPECT_EQ(g_netplay_screen.input_delay, 9) << "pulled again after the shell reopened it";
}

TEST_F(LobbySettings, ConnectionTypes) {
    room_.set(112, +[](void*) { return 3; });
    room_.set(113, +[](void*, int i, int32_t* id) -> const char* {
        static const char* const kLabels[] = {"Direct", nullptr, "Relay"};
        *id = i;
        return kLabels[i];
    });
    room_.set(114, +[](void*) { return int32_t(g_match.connection); });
    room_.set(115, +[](void*, int32_t id) { g_match.connections_set.push_back(id); });
    g_netplay_screen.lobby_settings_open = true;
    std::string seen = frames(lobby_and_footer(), 3);
    EXPECT_TRUE(shows(seen, "Connection type")) << seen;
    EXPECT_TRUE(shows(seen, "Relay")) << seen;
    press(lobby_and_footer(), "Relay");  // opens the combo
    seen = frames(lobby_and_footer(), 2);
    EXPECT_TRUE(shows(seen, "Direct")) << seen;
    press(lobby_and_footer(), "Direct");
    EXPECT_EQ(g_match.connections_set, std::vector<int>{0});
    g_match.connection = 1;  // an entry without a label
    EXPECT_TRUE(shows(frames(lobby_and_footer(), 3), "Unsupported connection type"));
}

TEST_F(LobbySettings, LeavingTheLobby) {
    g_netplay_screen.list_requested = true;
    g_netplay_screen.room_size_cache = 4;
    frames(lobby_and_footer(), 3);
    press(lobby_and_footer(), "Leave Lobby");
    EXPECT_EQ(g_match.left, 1);
    EXPECT_EQ(model_->view, 3);
    EXPECT_FALSE(g_netplay_screen.list_requested);
    EXPECT_EQ(g_netplay_screen.room_size_cache, 0);
}

}  // namespace

}  // namespace lobby_settings_test
