// The netplay screens without a netplay table, drawn without a window: view 8 offers LAN / Direct IP
// and shows online play unavailable; view 9's sign-in button calls nothing and Back returns to view 8.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "drawn_text_fixture.h"
#include "launcher/launcher_model.h"
#include "launcher/netplay_screens/netplay_views.h"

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

}  // namespace

}  // namespace netplay_views_test
