// The Lobby view in the launcher window under Xvfb over a scripted netplay room: four members,
// their statuses and latencies, a flag without the flags sheet, the room chat, a seat move by drag
// and a kick; the lobby browser's Actions menu and Automatch prompt in a narrow window; read back from
// the screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "launcher/moderation/moderation_list.h"
#include "launcher/netplay_screens/lobby_browser.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "tests/launcher/netplay_screens/fake_netplay_room.h"
#include "tests/launcher/window/game_window_fixture.h"

namespace lobby_window_test {

namespace {

// The screenshot's text as tesseract reads it, wrapped lines as one text; `layout` is the reader's
// page segmentation mode ("6" reads a modal over the dimmed view as one block, "4" one column of lines).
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

// A word's box in the screenshot (pixels of the window); width 0 when the reader did not find it.
struct WordBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int middle() const { return top + height / 2; }
};

// The words tesseract reads in the screenshot, with their boxes.
std::vector<std::pair<std::string, WordBox>> read_words(const std::string& shot) {
    testsupport::ScopedEnv threads("OMP_THREAD_LIMIT", "1");
    std::vector<std::pair<std::string, WordBox>> words;
    std::istringstream tsv(testsupport::run_child({"tesseract", shot, "-", "--psm", "3", "tsv"}).out);
    std::string line;
    while (std::getline(tsv, line)) {
        // level page block paragraph line word left top width height confidence text
        std::istringstream fields(line);
        std::string cell;
        std::vector<std::string> cells;
        while (std::getline(fields, cell, '\t')) cells.push_back(cell);
        if (cells.size() != 12 || cells[0] != "5") continue;
        words.push_back({cells[11], WordBox{std::atoi(cells[6].c_str()), std::atoi(cells[7].c_str()),
                                            std::atoi(cells[8].c_str()), std::atoi(cells[9].c_str())}});
    }
    return words;
}

// The leftmost box of `word` among the words read.
WordBox find_word(const std::vector<std::pair<std::string, WordBox>>& words, const std::string& word) {
    WordBox found;
    for (const auto& [text, box] : words) {
        if (text == word && (found.width == 0 || box.left < found.left)) found = box;
    }
    return found;
}

std::string point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

class LobbyWindow : public launcher_window_test::GameWindowTest {
protected:
    LobbyWindow() : GameWindowTest("lobby_window", "Lobby Test", "game.cue") {}
    void SetUp() override {
        GameWindowTest::SetUp();
        if (HasFatalFailure()) return;
        std::memset(&g_netplay_screen, 0, sizeof g_netplay_screen);
        lobby_browser_reset_process();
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
        lobby_browser_reset_process();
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
    // Read as one column of lines: the footer's buttons otherwise pull the heading into a block that
    // the reader gets wrong.
    const std::string seen = read_shot(shot, "4");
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
    // The shell switches to the Lobby view by itself: the room reports this player in it. The rows
    // are found on a first look at the room.
    const std::string before = dir_.file("before.png");
    ASSERT_EQ(run(m.get(), "wait:10;shot:" + before), 2);
    EXPECT_EQ(m->view, 7);
    const auto words = read_words(before);
    const WordBox slot = find_word(words, "Slot");
    const WordBox kick = find_word(words, "Kick");
    const WordBox ann = find_word(words, "Ann");
    const WordBox bea = find_word(words, "Bea");
    const WordBox cal = find_word(words, "Cal");
    for (const WordBox* box : {&slot, &kick, &ann, &bea, &cal}) ASSERT_GT(box->width, 0) << read_shot(before);
    // Bea's grip (the first column, left of the slot label) dropped on Cal's row, then Ann's kick
    // button, centred in the last column.
    const std::string after = dir_.file("after.png");
    m->exit_request = 0;  // the first script's end asked the window to close
    const std::string script = "wait:10;drag:" + point(slot.left - 26, bea.middle()) + "," + point(cal.left, cal.middle()) +
                               ";wait:5;click:" + point(kick.left + 26, ann.middle()) + ";wait:10;shot:" + after;
    ASSERT_EQ(run(m.get(), script), 2);
    EXPECT_EQ(room_.moves, (std::vector<std::pair<int, int>>{{2, 3}}));
    EXPECT_EQ(room_.kicked, std::vector<int>{1});
    const std::string seen = read_shot(after);
    for (const char* text : {"3 / 4 seated", "Open slot", "Cal", "Bea"}) {
        EXPECT_NE(seen.find(text), std::string::npos) << text << "\n" << seen;
    }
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

// The lobby browser in a window too narrow for its footer's buttons: the Actions menu refreshes the
// list, then opens the Automatch prompt, whose second queue is joined.
TEST_F(LobbyWindow, TheBrowsersActionsMenuInANarrowWindow) {
    room_.in_lobby = 0;
    room_.browser();
    room_.queue("ranked", "Ranked 1v1", "Best of three, fixed settings.", "1.2");
    room_.queue("casual-any", "Casual", "Anyone, any settings.", "");
    room_.set(92, +[](void*) { return 2; });  // signed in: the online browser stays open, and
    room_.set(93, +[](void*) { return "Hostess"; });  // with a name it asks for none
    g_netplay_screen.mode = 2;
    std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "old status");
    auto m = model();
    const std::string menu = dir_.file("menu.png");
    const std::string prompt = dir_.file("prompt.png");
    // The menu opens at the Actions button (104, 818) with its entries 26 pixels apart from y 694:
    // Refresh at 746, Automatch at 772. The prompt is centred; its "Casual" button is at (240, 514).
    const std::string script = "size:640x880;wait:5;view:netplay;wait:5;click:104,818;wait:5;shot:" + menu +
                               ";click:160,746;wait:3;click:104,818;wait:5;click:190,772;wait:5;shot:" + prompt +
                               ";click:240,514;wait:5";
    ASSERT_EQ(run(m.get(), script), 2);
    EXPECT_EQ(m->view, 3);
    const std::string entries = read_shot(menu);
    for (const char* text : {"Host Lobby", "Network Settings", "Refresh", "Automatch"}) {
        EXPECT_NE(entries.find(text), std::string::npos) << text << "\n" << entries;
    }
    EXPECT_EQ(room_.list_requests, 2) << "the browser's first frame asked for the list, and Refresh again";
    // The reader takes the buttons' capitals for small letters at times: the texts are compared in
    // small letters.
    std::string queues = read_shot(prompt, "6");
    std::transform(queues.begin(), queues.end(), queues.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* text : {"pick a queue", "ranked", "best of three, fixed settings.", "release 1.2", "casual",
                             "anyone, any settings.", "cancel"}) {
        EXPECT_NE(queues.find(text), std::string::npos) << text << "\n" << queues;
    }
    EXPECT_EQ(room_.joined, std::vector<std::string>{"casual-any"});
    EXPECT_STREQ(g_netplay_screen.status, "");
    EXPECT_FALSE(g_netplay_screen.automatch_prompt);
}

}  // namespace

}  // namespace lobby_window_test
