// The lobby browser's footer over a scripted netplay room, drawn without a window: the width that
// collapses its buttons into the Actions menu, what each menu entry does to the room and the prompts,
// and the Automatch prompt's queues.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/netplay_footer.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "tests/launcher/model/drawn_text_fixture.h"
#include "tests/launcher/netplay_screens/fake_netplay_room.h"

namespace netplay_footer_test {

namespace {

class NetplayFooter : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        g_netplay_screen = NetplayScreenState{};
        room_.browser();
        room_.set(1, +[](void*) { return "wss://lobby.example/np"; });
        game_.system_name = "PLAYSTATION";
        game_.netplay_enabled = 1;
        game_.netplay = room_.table();
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
    }
    void TearDown() override {
        g_netplay_screen = NetplayScreenState{};
        DrawnTextGui::TearDown();
    }
    // The footer row `width` pixels wide along the bottom of the screen, then the prompts.
    std::function<void()> screen(float width) {
        return [this, width] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1100, 880));
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_netplay_footer(m_.get(), &theme_, 20.0f, 780.0f, 20.0f + width);
            if (prompts_) draw_netplay_prompts(m_.get(), &theme_);
            ImGui::End();
        };
    }
    // Opens the Actions menu of a narrow footer and picks `entry`; the texts after it. The test font has
    // no lightning glyph: the automatch entry reads "?Automatch".
    std::string pick(const std::string& entry) {
        const auto draw = screen(600.0f);
        frames(draw, 2);
        press(draw, "Actions");
        const std::string menu = frames(draw, 2);
        EXPECT_TRUE(shows(menu, entry)) << entry << "\n" << menu;
        press(draw, entry);
        return frames(draw, 3);
    }
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
    fake_netplay::Room room_;
    bool prompts_ = true;
};

TEST_F(NetplayFooter, BelowItsWidthTheButtonsCollapseIntoTheActionsMenu) {
    g_netplay_screen.mode = 2;
    struct Case {
        float width;
        bool menu;
    };
    for (const Case c : {Case{600.0f, true}, Case{707.0f, true}, Case{708.0f, false}, Case{1060.0f, false}}) {
        const std::string seen = frames(screen(c.width), 3);
        EXPECT_EQ(shows(seen, "Actions"), c.menu) << c.width << "\n" << seen;
        for (const char* button : {"Host Lobby", "Network Settings", "Refresh", "Automatch"}) {
            EXPECT_EQ(shows(seen, button), !c.menu) << c.width << " " << button << "\n" << seen;
        }
    }
}

TEST_F(NetplayFooter, TheMenuListsTheModesEntries) {
    struct Case {
        int mode;
        const char* last;
        const char* absent;
    };
    for (const Case c : {Case{1, "Join Direct", "Automatch"}, Case{2, "Automatch", "Join Direct"}}) {
        g_netplay_screen.mode = c.mode;
        const auto draw = screen(600.0f);
        frames(draw, 2);
        press(draw, "Actions");
        const std::string menu = frames(draw, 2);
        for (const char* entry : {"Host Lobby", "Network Settings", "Refresh", c.last}) {
            EXPECT_TRUE(shows(menu, entry)) << c.mode << " " << entry << "\n" << menu;
        }
        EXPECT_FALSE(shows(menu, c.absent)) << c.mode << "\n" << menu;
        frames(draw, 2);  // the mouse leaves; the menu closes at the next click elsewhere
        frames(draw, 3, ImVec2(900, 100), true);
    }
}

TEST_F(NetplayFooter, RefreshFromTheMenuAsksTheRoomByMode) {
    struct Case {
        int mode;
        int discoveries;
        int list_requests;
    };
    for (const Case c : {Case{1, 1, 1}, Case{2, 0, 1}}) {
        g_netplay_screen = NetplayScreenState{};
        g_netplay_screen.mode = c.mode;
        g_netplay_screen.selected_lobby = 3;
        room_.discoveries = room_.list_requests = 0;
        const std::string after = pick("Refresh");
        EXPECT_EQ(room_.discoveries, c.discoveries) << c.mode;
        EXPECT_EQ(room_.list_requests, c.list_requests) << c.mode;
        EXPECT_EQ(g_netplay_screen.selected_lobby, -1) << c.mode;
        EXPECT_FALSE(shows(after, "Network Settings")) << "the menu closed\n" << after;
    }
}

TEST_F(NetplayFooter, MenuEntriesRaiseTheirPrompts) {
    g_netplay_screen.mode = 1;
    std::string seen = pick("Join Direct");
    EXPECT_TRUE(g_netplay_screen.join_direct_prompt);
    EXPECT_TRUE(shows(seen, "Host IP")) << seen;
    press(screen(600.0f), "Cancel");
    EXPECT_FALSE(g_netplay_screen.join_direct_prompt);

    // Network Settings starts from the room's current lobby server address.
    seen = pick("Network Settings");
    EXPECT_TRUE(g_netplay_screen.network_settings_prompt);
    EXPECT_STREQ(g_netplay_screen.lobby_url, "wss://lobby.example/np");
    EXPECT_TRUE(shows(seen, "Lobby server URL")) << seen;
    std::snprintf(g_netplay_screen.lobby_url, sizeof g_netplay_screen.lobby_url, "typed");
    press(screen(600.0f), "Cancel");
    EXPECT_STREQ(g_netplay_screen.lobby_url, "wss://lobby.example/np") << "Cancel restores the room's address";

    // Host Lobby without a player name asks for one and does nothing else; with one it names the
    // lobby after the player and opens the host dialog.
    pick("Host Lobby");
    EXPECT_TRUE(g_netplay_screen.player_name_prompt);
    EXPECT_FALSE(g_netplay_screen.host_lobby_prompt);
    EXPECT_EQ(room_.list_requests, 0);
    press(screen(600.0f), "Cancel");
    std::snprintf(m_->settings.netplay_nickname, sizeof m_->settings.netplay_nickname, "Kim");
    seen = pick("Host Lobby");
    EXPECT_TRUE(g_netplay_screen.host_lobby_prompt);
    EXPECT_STREQ(g_netplay_screen.host_lobby_name, "Kim's Lobby");
    EXPECT_TRUE(shows(seen, "Lobby name")) << seen;
}

TEST_F(NetplayFooter, AutomatchFromTheMenu) {
    g_netplay_screen.mode = 2;
    // One queue: the default queue is joined at once.
    room_.queue("ranked", "Ranked 1v1", "", "");
    pick("?Automatch");
    EXPECT_EQ(room_.joined, std::vector<std::string>{""});
    EXPECT_FALSE(g_netplay_screen.automatch_prompt);
    // Two queues: the prompt asks which.
    room_.queue("casual-any", "", "", "");
    room_.joined.clear();
    const std::string seen = pick("?Automatch");
    EXPECT_TRUE(room_.joined.empty());
    EXPECT_TRUE(g_netplay_screen.automatch_prompt);
    EXPECT_TRUE(shows(seen, "Pick a queue.")) << seen;
}

TEST_F(NetplayFooter, AutomatchIsDisabledWhileAnOfferWaits) {
    g_netplay_screen.mode = 2;
    room_.queue("ranked", "Ranked 1v1", "", "");
    room_.automatch_state = 2;
    prompts_ = false;  // the Match found prompt would cover the footer
    pick("?Automatch");
    EXPECT_TRUE(room_.joined.empty());
    EXPECT_FALSE(g_netplay_screen.automatch_prompt);
}

TEST_F(NetplayFooter, TheAutomatchPromptJoinsThePickedQueue) {
    struct Case {
        const char* name;
        int join_result;
        const char* status;
    };
    for (const Case c : {Case{"joined", 0, ""}, Case{"refused", 5, "Could not join the automatch queue."}}) {
        g_netplay_screen = NetplayScreenState{};
        g_netplay_screen.mode = 2;
        std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "old status");
        g_netplay_screen.automatch_prompt = true;
        room_.queues.clear();
        room_.joined.clear();
        room_.join_result = c.join_result;
        room_.queue("ranked", "Ranked 1v1", "Best of three, fixed settings.", "1.2");
        room_.queue("casual-any", "", "Anyone, any settings.", "");
        const auto draw = screen(1060.0f);
        const std::string seen = frames(draw, 3);
        for (const char* text : {"Pick a queue. The server owns these settings for the whole match -- both players agreed "
                                 "to them by queueing here, so neither side can change them once a pair is found.",
                                 "Ranked 1v1", "Best of three, fixed settings.", "Release 1.2", "casual-any",
                                 "Anyone, any settings.", "Cancel"}) {
            EXPECT_TRUE(shows(seen, text)) << c.name << " " << text << "\n" << seen;
        }
        EXPECT_FALSE(shows(seen, "This server has no automatch queues.")) << seen;
        // The queue without a name shows and joins by its id.
        press(draw, "casual-any");
        EXPECT_EQ(room_.joined, std::vector<std::string>{"casual-any"}) << c.name;
        EXPECT_STREQ(g_netplay_screen.status, c.status) << c.name;
        EXPECT_FALSE(g_netplay_screen.automatch_prompt) << c.name << ": the prompt closes either way";
        EXPECT_FALSE(shows(frames(draw, 2), "Pick a queue.")) << c.name;
    }
}

TEST_F(NetplayFooter, TheAutomatchPromptWithoutQueues) {
    g_netplay_screen.automatch_prompt = true;
    const auto draw = screen(1060.0f);
    const std::string seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "This server has no automatch queues.")) << seen;
    press(draw, "Cancel");
    EXPECT_FALSE(g_netplay_screen.automatch_prompt);
    EXPECT_TRUE(room_.joined.empty());
    // Without a netplay table the prompt is never drawn and its flag drops.
    game_.netplay_enabled = 0;
    launcher_model_init(m_.get(), nullptr, &game_, nullptr);
    g_netplay_screen.automatch_prompt = true;
    EXPECT_FALSE(shows(frames(draw, 3), "Pick a queue.")) << "no table";
    EXPECT_FALSE(g_netplay_screen.automatch_prompt);
}

}  // namespace

}  // namespace netplay_footer_test
