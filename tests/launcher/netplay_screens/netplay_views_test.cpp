// The netplay screens without a netplay table, drawn without a window: view 8 offers LAN / Direct IP
// and shows online play unavailable; view 9's sign-in button calls nothing and Back returns to view 8.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/netplay_footer.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "support/files.h"
#include "support/scratch_dir.h"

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

}  // namespace

}  // namespace netplay_views_test
