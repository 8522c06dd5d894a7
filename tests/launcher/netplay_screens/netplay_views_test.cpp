// The netplay screens drawn without a window: without a netplay table view 8 offers LAN / Direct IP
// and shows online play unavailable and view 9 calls nothing; with one, both follow its sign-in.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/netplay_footer.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/netplay_screens/lobby_browser.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/window/ui_screen.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/launcher/netplay_screens/fake_netplay_room.h"

namespace netplay_views_test {

namespace {

class NetplayViews : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        g_netplay_screen = NetplayScreenState{};
        game_.system_name = "PLAYSTATION";
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
    }
    void TearDown() override {
        g_netplay_screen = NetplayScreenState{};
        DrawnTextGui::TearDown();
    }
    std::function<void()> view(void (*draw)(LauncherModel*, const LauncherTheme*)) {
        return [this, draw] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1100, 700));
            ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
            draw(m_.get(), &theme_);
            ImGui::End();
        };
    }
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(NetplayViews, HowToPlayWithoutANetplayLibrary) {
    EXPECT_FALSE(netplay_table_present(m_.get()));
    const auto draw = view(draw_netplay_mode_view);
    const std::string seen = frames(draw, 3);
    for (const char* text : {"NETPLAY", "How do you want to play? You can change this any time by coming back here.",
                             "LAN / Direct IP", "Online Netplay", "Online play is not available in this build."}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    m_->view = 8;
    press(draw, "Online Netplay");
    EXPECT_EQ(m_->view, 8) << "the online card is disabled";
    std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "old status");
    g_netplay_screen.list_requested = true;
    press(draw, "LAN / Direct IP");
    EXPECT_EQ(g_netplay_screen.mode, 1);
    EXPECT_FALSE(g_netplay_screen.list_requested);
    EXPECT_STREQ(g_netplay_screen.status, "");
    EXPECT_EQ(m_->view, 3);
}

TEST_F(NetplayViews, SignInPageButtonsWithoutATable) {
    const auto draw = view(draw_netplay_signin_view);
    const std::string seen = frames(draw, 3);
    for (const char* text : {"SIGN IN", "Online play on this server needs an account.", "Sign in with Discord", "Back"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    m_->view = 9;
    press(draw, "Sign in with Discord");
    EXPECT_EQ(m_->view, 9);
    EXPECT_EQ(g_netplay_screen.mode, 0);
    press(draw, "Back");
    EXPECT_EQ(m_->view, 8);
}

TEST(NetplayPrompts, PortTexts) {
    const std::pair<const char*, bool> cases[] = {{"7777", true}, {"1", true},      {"65535", true}, {"65536", false},
                                                  {"0", false},   {"77a", false},   {"", false},     {" 7777", false},
                                                  {"-1", false},  {nullptr, false}};
    for (const auto& [text, ok] : cases) EXPECT_EQ(netplay_port_text_ok(text), ok) << (text ? text : "(null)");
}

TEST_F(NetplayViews, ANewPlayerNameRenamesTheDefaultLobbyName) {
    netplay_set_player_name(m_.get(), "Ada");
    EXPECT_STREQ(m_->settings.netplay_nickname, "Ada");
    EXPECT_STREQ(g_netplay_screen.host_lobby_name, "Ada's Lobby");
    netplay_set_player_name(m_.get(), "Bea");
    EXPECT_STREQ(g_netplay_screen.host_lobby_name, "Bea's Lobby");
    std::snprintf(g_netplay_screen.host_lobby_name, sizeof g_netplay_screen.host_lobby_name, "Friday night");
    netplay_set_player_name(m_.get(), "Cy");
    EXPECT_STREQ(g_netplay_screen.host_lobby_name, "Friday night") << "a chosen name stays";
}

TEST_F(NetplayViews, TheLobbyBrowsersFooterWithoutATable) {
    testsupport::ScratchDir dir("netplay-footer");
    const auto draw = [this] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1100, 880));
        ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
        draw_netplay_footer(m_.get(), &theme_, 20.0f, 780.0f, 1080.0f);
        draw_netplay_prompts(m_.get(), &theme_);
        ImGui::End();
    };
    std::string seen = frames(draw, 3);
    for (const char* text : {"Host Lobby", "Network Settings", "Refresh", "Join Direct"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    // Without a netplay table Host Lobby does nothing.
    press(draw, "Host Lobby");
    EXPECT_STREQ(g_netplay_screen.status, "");
    EXPECT_FALSE(g_netplay_screen.player_name_prompt);
    EXPECT_FALSE(g_netplay_screen.host_lobby_prompt);
    g_netplay_screen.status[0] = '\0';
    // Join Direct: its button waits for a host and a usable port.
    seen = press(draw, "Join Direct");
    seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "Host IP")) << seen;
    EXPECT_TRUE(g_netplay_screen.join_direct_prompt);
    press(draw, "Cancel");
    EXPECT_FALSE(g_netplay_screen.join_direct_prompt);
    // Network Settings: the address is written to the settings file under the user folder.
    std::snprintf(m_->user_dir, sizeof m_->user_dir, "%s/", dir.path().c_str());
    press(draw, "Network Settings");
    frames(draw, 2);
    ASSERT_TRUE(g_netplay_screen.network_settings_prompt);
    std::snprintf(g_netplay_screen.lobby_url, sizeof g_netplay_screen.lobby_url, "https://lobby.example/");
    std::snprintf(g_netplay_screen.port, sizeof g_netplay_screen.port, "7777");
    frames(draw, 2);
    press(draw, "Save");
    EXPECT_FALSE(g_netplay_screen.network_settings_prompt);
    EXPECT_EQ(testsupport::read_text(dir.path() / "saves" / "netplay" / "network settings"),
              "lobby_url=https://lobby.example/\npreferred_ip=\npreferred_port=7777\n");
}

// What the room's sign-in slots answer.
struct SignIn {
    int offered = 1;
    int state = 0;
    int starts = 0;
    const char* name = "Ann";
    const char* error = "";
};
SignIn g_sign_in;

// Views 8 and 9 over a netplay room whose sign-in is scripted.
class NetplayViewsWithRoom : public NetplayViews {
protected:
    void SetUp() override {
        NetplayViews::SetUp();
        g_sign_in = SignIn{};
        netplay_views_reset_timers();
        room_.set(3, +[](void*) {});
        room_.set(90, +[](void*) { return g_sign_in.offered; });
        room_.set(91, +[](void*) { return ++g_sign_in.starts, 0; });
        room_.set(92, +[](void*) { return g_sign_in.state; });
        room_.set(93, +[](void*) { return g_sign_in.name; });
        room_.set(95, +[](void*) { return g_sign_in.error; });
        game_.netplay_enabled = 1;
        game_.netplay = room_.table();
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
    }
    void TearDown() override {
        g_sign_in = SignIn{};
        netplay_views_reset_timers();
        NetplayViews::TearDown();
    }
    fake_netplay::Room room_;
};

TEST_F(NetplayViewsWithRoom, TheOnlineCardFollowsTheSignIn) {
    struct Case {
        const char* name;
        int offered, state;
        const char* card;
        const char* below;  // nullptr: nothing below the cards
        int view;           // after picking the card
    };
    const Case cases[] = {
        {"signed in", 1, 2, "Find players on the lobby server.", "Signed in as", 3},
        {"not signed in", 1, 0, "Find players on the lobby server.", nullptr, 9},
        {"failed", 1, 3, "Find players on the lobby server.", "Not signed in \xE2\x80\x94 token expired", 9},
        {"no sign-in offered", 0, 0, "Online play requires Discord sign-in. Sign-in is currently unavailable.", nullptr, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_sign_in = SignIn{};
        g_sign_in.offered = c.offered;
        g_sign_in.state = c.state;
        g_sign_in.error = "token expired";
        g_netplay_screen = NetplayScreenState{};
        m_->view = 8;
        const auto draw = view(draw_netplay_mode_view);
        const std::string seen = frames(draw, 3);
        EXPECT_TRUE(shows(seen, c.card)) << seen;
        if (c.below != nullptr) {
            // The test font has no dash glyph: the text is compared up to it.
            const std::string head = std::string(c.below).substr(0, std::string(c.below).find('\xE2'));
            EXPECT_TRUE(shows(seen, head)) << head << "\n" << seen;
        }
        if (c.state == 2) { EXPECT_TRUE(shows(seen, "Ann")) << seen; }
        const int polls = room_.polls;
        press(draw, "Online Netplay");
        EXPECT_GT(room_.polls, polls) << "the view polls the table";
        EXPECT_EQ(m_->view, c.view);
        EXPECT_EQ(g_netplay_screen.mode, c.view == 3 ? 2 : 0);
    }
}

TEST_F(NetplayViewsWithRoom, ASavedSignInCheckHoldsTheCardForFiveSeconds) {
    g_sign_in.state = 1;
    m_->view = 8;
    const auto draw = view(draw_netplay_mode_view);
    std::string seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "Checking your saved sign-in")) << seen;
    press(draw, "Online Netplay");
    EXPECT_EQ(m_->view, 8) << "disabled while the check runs";
    seen = frames(draw, 300);  // five seconds at 60 frames a second
    EXPECT_TRUE(shows(seen, "Find players on the lobby server.")) << seen;
    EXPECT_TRUE(shows(seen, "Still checking your saved sign-in. Online play requires sign-in.")) << seen;
    press(draw, "Online Netplay");
    EXPECT_EQ(m_->view, 9);
}

TEST_F(NetplayViewsWithRoom, TheSignInPageStartsTheSignInAndOffersARetry) {
    m_->view = 9;
    const auto draw = view(draw_netplay_signin_view);
    frames(draw, 3);
    press(draw, "Sign in with Discord");
    EXPECT_EQ(g_sign_in.starts, 1);
    g_sign_in.state = 3;
    g_sign_in.error = "The browser page was closed.";
    std::string seen = frames(draw, 2);
    EXPECT_TRUE(shows(seen, "The browser page was closed.")) << seen;
    g_sign_in.state = 1;
    seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "Finish signing in on the page that opened in your browser.")) << seen;
    EXPECT_FALSE(shows(seen, "Retry Discord Sign In")) << seen;
    seen = frames(draw, 620);  // over ten seconds
    EXPECT_TRUE(shows(seen, "Still waiting. If the browser never opened")) << seen;
    press(draw, "Retry Discord Sign In");
    EXPECT_EQ(g_sign_in.starts, 2);
    seen = frames(draw, 2);
    EXPECT_FALSE(shows(seen, "Retry Discord Sign In")) << "the wait starts again\n" << seen;
    g_sign_in.state = 2;
    frames(draw, 2);
    EXPECT_EQ(m_->view, 3);
    EXPECT_EQ(g_netplay_screen.mode, 2);
    EXPECT_EQ(std::string(g_netplay_screen.status, 10), "Connecting");
}

TEST_F(NetplayViewsWithRoom, TheHeaderNamesThePlayerAndOpensThePlayerNamePrompt) {
    struct Case {
        int view, state;
        const char* nickname;
        const char* label;  // nullptr: no button
    };
    const Case cases[] = {
        {8, 0, "", "Set player name"}, {8, 0, "Kim", "Kim"}, {3, 2, "Kim", "Ann"}, {0, 0, "Kim", nullptr},
    };
    room_.in_lobby = 0;
    for (const Case& c : cases) {
        g_netplay_screen = NetplayScreenState{};
        g_netplay_screen.name_prompt_offered = true;
        g_netplay_screen.mode = 1;
        g_sign_in.state = c.state;
        std::snprintf(m_->settings.netplay_nickname, sizeof m_->settings.netplay_nickname, "%s", c.nickname);
        m_->view = c.view;
        const auto draw = [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1100, 880));
            draw_ui(m_.get(), &theme_, 1100.0f);
        };
        const std::string seen = frames(draw, 3);
        if (c.label == nullptr) {
            EXPECT_FALSE(shows(seen, "Set player name")) << seen;
            continue;
        }
        EXPECT_TRUE(shows(seen, c.label)) << c.label << "\n" << seen;
        press(draw, c.label);
        EXPECT_TRUE(g_netplay_screen.player_name_prompt) << c.label;
        EXPECT_STREQ(g_netplay_screen.name_edit, c.state == 2 ? "Ann" : c.nickname);
        frames(draw, 2);
        press(draw, "Cancel");
    }
}

TEST_F(NetplayViewsWithRoom, TheViewSizeComboNeedsTwoSizes) {
    static const char* const kSizes[] = {"4:3", "16:9"};
    struct Case {
        int count;
        bool shown;
    };
    room_.in_lobby = 0;
    for (const Case c : {Case{2, true}, Case{1, false}}) {
        game_.netplay_options = kSizes;
        game_.netplay_option_count = c.count;
        for (void (*draw)(LauncherModel*, const LauncherTheme*) : {draw_netplay_mode_view, draw_lobby_browser}) {
            g_netplay_screen = NetplayScreenState{};
            g_netplay_screen.mode = 1;
            g_netplay_screen.name_prompt_offered = true;
            const std::string seen = frames(view(draw), 2);
            EXPECT_EQ(shows(seen, "Your display"), c.shown) << c.count << "\n" << seen;
        }
    }
    game_.netplay_options = nullptr;
    game_.netplay_option_count = 0;
}

}  // namespace

}  // namespace netplay_views_test
