// The Lobby view in the launcher window under Xvfb over a scripted netplay room: four members,
// their statuses and latencies, a flag without the flags sheet, and the room chat; read back from
// the screenshot.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "launcher/moderation/moderation_list.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "tests/launcher/netplay_screens/fake_netplay_room.h"
#include "tests/launcher/window/game_window_fixture.h"

namespace lobby_window_test {

namespace {

// The screenshot's text as tesseract reads it, wrapped lines as one text; `layout` is the reader's
// page segmentation mode ("6" reads a modal over the dimmed view as one block).
std::string read_shot(const std::string& shot, const char* layout = "3") {
    testsupport::ScopedEnv threads("OMP_THREAD_LIMIT", "1");
    std::string seen;
    for (const char c : testsupport::run_child({"tesseract", shot, "-", "--psm", layout}).out) {
        if (c == '\n' || c == ' ') {
            if (!seen.empty() && seen.back() != ' ') seen += ' ';
        } else {
            seen += c;
        }
    }
    return seen;
}

// Window points of the room of four in the Lobby view: Bea's grip, Cal's row and Ann's kick button.
constexpr const char* kBeaGrip = "GRIP";
constexpr const char* kCalRow = "CALROW";
constexpr const char* kAnnKick = "KICK";

class LobbyWindow : public launcher_window_test::GameWindowTest {
protected:
    LobbyWindow() : GameWindowTest("lobby_window", "Lobby Test", "game.cue") {}
    void SetUp() override {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) return;
        std::memset(&g_netplay_screen, 0, sizeof g_netplay_screen);
        zorv_moderation_load(dir_.path().c_str());
        room_.four();
        room_.say("Ann", "acct-ann", "gg \xF0\x9F\x98\x80 well played", 1);
        room_.say("Hostess", "acct-host", "thanks all", 2, true);
        game_.netplay_enabled = 1;
        game_.netplay = room_.table();
        game_.player_count = 4;
    }
    void TearDown() override {
        std::memset(&g_netplay_screen, 0, sizeof g_netplay_screen);
        GameWindowTest::TearDown();
    }
    fake_netplay::Room room_;
};

TEST_F(LobbyWindow, ARoomOfFourWithItsChat) {
    auto m = model();
    // A verified disc: no game-image prompt over the room.
    m->disc.verdict = 1;
    std::snprintf(m->image_size_text, sizeof m->image_size_text, "700 MB");
    const std::string shot = dir_.file("lobby.png");
    ASSERT_EQ(run(m.get(), "wait:5;view:lobby;wait:10;shot:" + shot), 2) << "closed at the script's end";
    const std::string seen = read_shot(shot);
    // The latency column is checked on the drawn texts (lobby_view_test): the reader skips it.
    for (const char* text : {"PLAYERS", "4 / 4 seated", "Hostess", "Ann", "Bea", "Cal", "Connected", "Not ready",
                             "CHAT", "well played", "thanks all", "Drag a row to move a player to another seat."}) {
        EXPECT_NE(seen.find(text), std::string::npos) << text << "\n" << seen;
    }
    // Without the flags sheet the flag falls back to its letters (the reader may give them in lower case).
    std::string lower = seen;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(lower.find("[us] ann"), std::string::npos) << seen;
    EXPECT_GE(room_.polls, 1);
}

TEST_F(LobbyWindow, TheHostMovesAPlayerByDragAndKicksAnother) {
    auto m = model();
    m->disc.verdict = 1;
    std::snprintf(m->image_size_text, sizeof m->image_size_text, "700 MB");
    const std::string shot = dir_.file("moved.png");
    // Bea's grip (P3) dropped on Cal's row (P4), then Ann's kick button (P2). The shell switches to
    // the Lobby view by itself: the room reports this player in it.
    ASSERT_EQ(run(m.get(), "wait:10;drag:" + std::string(kBeaGrip) + "," + kCalRow + ";wait:5;click:" + kAnnKick +
                               ";wait:10;shot:" + shot),
              2);
    EXPECT_EQ(room_.moves, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(room_.kicked, std::vector<int>{1});
    const std::string seen = read_shot(shot);
    for (const char* text : {"3 / 4 seated", "Open slot", "Cal", "Bea"}) {
        EXPECT_NE(seen.find(text), std::string::npos) << text << "\n" << seen;
    }
    EXPECT_EQ(seen.find("Ann "), std::string::npos) << seen;
    EXPECT_LT(seen.find("Cal"), seen.find("Bea")) << "Cal now sits in P3, above Bea in P4\n" << seen;
}

TEST_F(LobbyWindow, TheHostOpensLobbySettingsFromTheFooter) {
    static int public_calls = 0;
    public_calls = 0;
    room_.set(12, +[](void*, char* out, int size) {
        ++public_calls;
        std::snprintf(out, size_t(size), "203.0.113.9");
        return 1;
    });
    g_netplay_screen.lan_lobby = true;
    std::snprintf(g_netplay_screen.lan_lobby_address, sizeof g_netplay_screen.lan_lobby_address, "10.0.0.2:7001");
    auto m = model();
    m->disc.verdict = 1;
    std::snprintf(m->image_size_text, sizeof m->image_size_text, "700 MB");
    const std::string shot = dir_.file("settings.png");
    ASSERT_EQ(run(m.get(), "wait:5;view:lobby;wait:5;click:249,818;wait:10;shot:" + shot), 2);
    const std::string seen = read_shot(shot, "6");
    // The footer's Settings button opened the dialog over the room.
    for (const char* text : {"ROOM", "LAN IP Address", "10.0.0.2", "7001", "Public IP Address", "MATCH SETTINGS",
                             "Manual Input Delay", "Manual Input Prediction", "Close"}) {
        EXPECT_NE(seen.find(text), std::string::npos) << text << "\n" << seen;
    }
    EXPECT_EQ(public_calls, 1);
    EXPECT_TRUE(g_netplay_screen.lobby_settings_open);
}

}  // namespace

}  // namespace lobby_window_test
