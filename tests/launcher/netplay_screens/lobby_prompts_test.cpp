// The Host Lobby, Join Lobby, Ignored & Blocked and Report Message prompts without a netplay table,
// drawn without a window: their texts, their enabling rules and what their buttons change.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/launcher_model.h"
#include "launcher/moderation/moderation_list.h"
#include "launcher/netplay_screens/lobby_prompts.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace lobby_prompts_test {

namespace {

TEST(LobbyPromptRules, CreateLobbyNeedsAPortAFoundAddressAndAUsableDisc) {
    struct Case {
        const char* port;
        const char* ip;
        bool disc_ok, ready;
    };
    const Case cases[] = {
        {"7777", "192.168.1.4", true, true},  {"65535", "", true, true},         {"1", "10.0.0.2", true, true},
        {"65536", "10.0.0.2", true, false},   {"0", "10.0.0.2", true, false},     {"77a", "10.0.0.2", true, false},
        {"", "10.0.0.2", true, false},        {"-7", "10.0.0.2", true, false},   {" 7777", "10.0.0.2", true, false},
        {"7777", "Unavailable", true, false}, {"7777", "Detecting...", true, false}, {"7777", "10.0.0.2", false, false},
        {nullptr, "10.0.0.2", true, false},   {"7777", nullptr, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(netplay_create_lobby_ready(c.port, c.ip, c.disc_ok), c.ready)
            << (c.port != nullptr ? c.port : "(null)") << " " << (c.ip != nullptr ? c.ip : "(null)") << " " << c.disc_ok;
    }
}

TEST(LobbyPromptRules, ReportReasonsAndALeftOverIndex) {
    struct Case {
        int index;
        const char* id;
        const char* label;
    };
    const Case cases[] = {
        {0, "harassment", "Harassment"},      {1, "hate_speech", "Hate speech"},      {2, "threats", "Threats"},
        {3, "sexual_content", "Sexual content"}, {4, "spam", "Spam"},                 {5, "cheating_claim", "Cheating claim"},
        {6, "other", "Something else"},       {7, "harassment", "Harassment"},       {9, "harassment", "Harassment"},
        {-1, "harassment", "Harassment"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(netplay_report_reason_id(c.index), c.id) << c.index;
        EXPECT_STREQ(netplay_report_reason_label(c.index), c.label) << c.index;
    }
}

TEST(LobbyPromptRules, SendReportNeedsTheSlotAndAMessage) {
    EXPECT_TRUE(netplay_report_ready(true, "msg-1"));
    EXPECT_FALSE(netplay_report_ready(true, ""));
    EXPECT_FALSE(netplay_report_ready(true, nullptr));
    EXPECT_FALSE(netplay_report_ready(false, "msg-1"));
}

class LobbyPrompts : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        g_netplay_screen = NetplayScreenState{};
        zorv_moderation_load(dir_.path().c_str());
        game_.system_name = "PLAYSTATION";
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        std::snprintf(m_->user_dir, sizeof m_->user_dir, "%s/", dir_.path().c_str());
    }
    void TearDown() override {
        g_netplay_screen = NetplayScreenState{};
        zorv_moderation_load(dir_.path().c_str());
        DrawnTextGui::TearDown();
    }
    std::function<void()> screen() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1100, 880));
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_netplay_prompts(m_.get(), &theme_);
            ImGui::End();
        };
    }
    testsupport::ScratchDir dir_{"lobby-prompts"};
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(LobbyPrompts, HostLobbyDrawsItsRowsAndCreatesNothingWithoutATable) {
    std::snprintf(g_netplay_screen.host_lobby_name, sizeof g_netplay_screen.host_lobby_name, "Ann's Lobby");
    std::snprintf(g_netplay_screen.host_ip, sizeof g_netplay_screen.host_ip, "192.168.1.4");
    std::snprintf(g_netplay_screen.port, sizeof g_netplay_screen.port, "7777");
    g_netplay_screen.lan_lobby = true;
    g_netplay_screen.host_lobby_prompt = true;
    m_->netplay_room_size = 6;
    const auto draw = screen();
    std::string seen = frames(draw, 3);
    for (const char* text : {"Host Lobby", "Lobby name", "Ann's Lobby", "Max Players", "(this game is 2-player)",
                             "Advertised IP Address", "Port", "192.168.1.4", "7777", "Password (optional)", "Cancel",
                             "Create Lobby"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_EQ(m_->netplay_room_size, 2) << "the capacity is kept within the game's seats";
    // Without a netplay table the disc is not usable for netplay: Create Lobby is disabled.
    press(draw, "Create Lobby");
    EXPECT_TRUE(g_netplay_screen.host_lobby_prompt);
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "saves")) << "nothing was created or saved";
    press(draw, "Cancel");
    EXPECT_FALSE(g_netplay_screen.host_lobby_prompt);
    seen = frames(draw, 2);
    EXPECT_FALSE(shows(seen, "Lobby name"));
}

TEST_F(LobbyPrompts, HostLobbyCapacityFollowsTheGamesSeats) {
    struct Case {
        int players, stored, kept;
        bool two_player_note;
    };
    const Case cases[] = {{2, 5, 2, true}, {4, 1, 2, false}, {4, 6, 4, false}, {8, 8, 8, false}};
    for (const Case& c : cases) {
        game_.player_count = c.players;
        m_ = std::make_unique<LauncherModel>();
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        EXPECT_EQ(launcher_model_netplay_room_max_players(m_.get(), true), c.players);
        EXPECT_EQ(launcher_model_netplay_room_max_players(m_.get(), false), c.players);
        m_->netplay_room_size = c.stored;
        g_netplay_screen.host_lobby_prompt = true;
        const std::string seen = frames(screen(), 3);
        EXPECT_EQ(m_->netplay_room_size, c.kept) << c.players;
        EXPECT_EQ(shows(seen, "(this game is 2-player)"), c.two_player_note) << c.players << "\n" << seen;
        EXPECT_FALSE(shows(seen, "(LAN / Direct IP rooms are")) << "LAN and online rooms seat alike";
    }
}

TEST_F(LobbyPrompts, JoinLobbyAsksForThePasswordAndShowsTheStatus) {
    std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "Incorrect password.");
    g_netplay_screen.join_lobby_prompt = true;
    const auto draw = screen();
    const std::string seen = frames(draw, 3);
    for (const char* text : {"Join Lobby", "Password", "Incorrect password.", "Cancel", "Join"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    press(draw, "Cancel");
    EXPECT_FALSE(g_netplay_screen.join_lobby_prompt);
}

TEST_F(LobbyPrompts, IgnoredAndBlockedListsTheEntriesAndRemovesOne) {
    g_netplay_screen.moderation_prompt = true;
    const auto draw = screen();
    std::string seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "Nobody is ignored or blocked.")) << seen;
    EXPECT_TRUE(shows(seen, "Right-click a player's name to add one.")) << seen;
    press(draw, "Close");
    EXPECT_FALSE(g_netplay_screen.moderation_prompt);

    ASSERT_TRUE(testsupport::write_text(dir_.path() / "moderation.ini", "[ignored]\nid-a = Alice\nid-u\n[blocked]\nid-b = Bob\n"));
    zorv_moderation_load(dir_.path().c_str());
    g_netplay_screen.moderation_prompt = true;
    seen = frames(draw, 3);
    for (const char* text : {"Names are only labels -- the list follows the account, so renaming does not escape it.",
                             "Alice", "(unknown)", "Bob", "Ignored", "Blocked", "Remove", "Close"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    press(draw, "Remove");  // the first row's
    EXPECT_EQ(zorv_moderation_count(), 2);
    EXPECT_EQ(zorv_moderation_level("id-a"), 0);
    EXPECT_EQ(zorv_moderation_is_blocked("id-b"), 1);
    const std::string file = testsupport::read_text(dir_.path() / "moderation.ini");
    EXPECT_EQ(file.find("Alice"), std::string::npos) << file;
    EXPECT_TRUE(g_netplay_screen.moderation_prompt);
}

TEST_F(LobbyPrompts, ReportMessageShowsALeftOverReasonAsTheFirstAndSendsNothing) {
    std::snprintf(g_netplay_screen.report_name, sizeof g_netplay_screen.report_name, "Mallory");
    std::snprintf(g_netplay_screen.report_message_ref, sizeof g_netplay_screen.report_message_ref, "msg-17");
    g_netplay_screen.report_reason = 9;
    g_netplay_screen.report_prompt = true;
    const auto draw = screen();
    const std::string seen = frames(draw, 3);
    for (const char* text : {"Report Message", "Reporting a message from", "Mallory", "Reason", "Harassment",
                             "Anything to add (optional)", "What happened, in a sentence",
                             "Nothing is sent from here except the reason and your note.", "Send Report"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_EQ(g_netplay_screen.report_reason, 0);
    // No report slot without a netplay table: Send Report stays disabled and the prompt open.
    press(draw, "Send Report");
    EXPECT_TRUE(g_netplay_screen.report_prompt);
    EXPECT_EQ(g_netplay_screen.report_error[0], '\0');
    EXPECT_EQ(g_netplay_screen.status[0], '\0');
    press(draw, "Cancel");
    EXPECT_FALSE(g_netplay_screen.report_prompt);
}

}  // namespace

}  // namespace lobby_prompts_test
