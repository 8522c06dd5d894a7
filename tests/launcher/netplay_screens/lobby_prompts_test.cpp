// The netplay prompts drawn without a window, without a netplay table and over a scripted one: their
// texts, their enabling rules, what their buttons hand to the table and how its answers show.
#include <gtest/gtest.h>
#include <imgui.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/launcher_model.h"
#include "launcher/moderation/moderation_list.h"
#include "launcher/netplay_screens/chat_panel.h"
#include "launcher/netplay_screens/lobby_prompts.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/netplay_screens/port_helpers.h"
#include "launcher/setup/prep_job.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/launcher/netplay_screens/fake_netplay_room.h"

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

class LobbyPromptsBase : public launcher_drawn_text::DrawnTextGui {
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

class LobbyPrompts : public LobbyPromptsBase {};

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

namespace lobby_prompts_test {

namespace {

// The prompts over a scripted netplay room: what the buttons hand to the table and what its answers do.
class LobbyPromptsWithRoom : public LobbyPromptsBase {
protected:
    void SetUp() override {
        LobbyPromptsBase::SetUp();
        game_.netplay_enabled = 1;
        game_.netplay = room_.table();
        game_.player_count = 4;
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        std::snprintf(m_->user_dir, sizeof m_->user_dir, "%s/", dir_.path().c_str());
        using fake_netplay::Room;
        room_.set(4, +[](void*) { return 0; });
        room_.set(13, +[](void* u, const char* name, const char* endpoint, const char* password, const ZorvLauncherCSettings*,
                          int lan, int players) {
            Room::of(u).calls.push_back(std::string("create ") + name + " " + endpoint + " [" + password + "] lan=" +
                                        std::to_string(lan) + " players=" + std::to_string(players));
            return Room::of(u).answer;
        });
        room_.set(14, +[](void* u, const ZorvLauncherCNetplayLobby* lobby, const char* password, const char* bind) {
            Room::of(u).calls.push_back(std::string("join ") + lobby->id + " [" + password + "] " +
                                        (std::strncmp(bind, "0.0.0.0:", 8) == 0 ? "bound" : bind));
            return Room::of(u).answer;
        });
        room_.set(10, +[](void* u, int i, ZorvLauncherCNetplayLobby* out) {
            if (i != 0) return 0;
            std::snprintf(out->id, sizeof out->id, "%s", Room::of(u).sent.empty() ? "lan:192.0.2.4:7777" : Room::of(u).sent[0].c_str());
            out->room_size = 4;
            out->password_required = 1;
            return 1;
        });
        room_.set(33, +[](void* u, int v) { Room::of(u).calls.push_back("delay " + std::to_string(v)); });
        room_.set(40, +[](void* u, int v) { Room::of(u).calls.push_back("rollback " + std::to_string(v)); });
        room_.set(42, +[](void* u, int v) { Room::of(u).calls.push_back("prediction " + std::to_string(v)); });
        room_.set(98, +[](void* u, const char* const* refs, int count, const char* reason, const char* note) {
            Room::of(u).calls.push_back(std::string("report ") + refs[0] + " " + std::to_string(count) + " " + reason + " [" +
                                        note + "]");
            return Room::of(u).answer;
        });
    }
    // A UDP port nothing is bound to now.
    static int free_port() { return launcher_udp_find_free_port(41000, 200); }
    fake_netplay::Room room_;
};

TEST_F(LobbyPromptsWithRoom, CreateLobbyHandsTheRoomToTheTableAndShowsItsRefusals) {
    const int port = free_port();
    ASSERT_GT(port, 0);
    struct Case {
        int answer;
        bool lan;
        const char* error;  // nullptr: created
    };
    const Case cases[] = {
        {-1, true, "Could not create lobby."},
        {-4, true, "is already in use. Choose a different port for this LAN lobby."},
        {-4, false, "No free UDP port near"},
        {0, true, nullptr},
    };
    for (const Case& c : cases) {
        g_netplay_screen = NetplayScreenState{};
        room_.calls.clear();
        room_.answer = c.answer;
        std::snprintf(g_netplay_screen.host_lobby_name, sizeof g_netplay_screen.host_lobby_name, "Ann's Lobby");
        std::snprintf(g_netplay_screen.host_ip, sizeof g_netplay_screen.host_ip, "127.0.0.1");
        std::snprintf(g_netplay_screen.port, sizeof g_netplay_screen.port, "%d", port);
        std::snprintf(g_netplay_screen.host_password, sizeof g_netplay_screen.host_password, "pw");
        g_netplay_screen.lan_lobby = c.lan;
        g_netplay_screen.rollback = true;
        g_netplay_screen.input_delay = 5;
        g_netplay_screen.input_prediction = 9;
        g_netplay_screen.host_lobby_prompt = true;
        m_->netplay_room_size = 4;
        const auto draw = screen();
        frames(draw, 3);
        press(draw, "Create Lobby");
        const std::string seen = frames(draw, 2);
        const std::string endpoint = "127.0.0.1:" + std::to_string(port);
        ASSERT_FALSE(room_.calls.empty()) << c.answer;
        EXPECT_EQ(room_.calls.back(), "create Ann's Lobby " + endpoint + " [pw] lan=" + std::to_string(c.lan) + " players=4");
        EXPECT_NE(std::find(room_.calls.begin(), room_.calls.end(), "rollback 1"), room_.calls.end());
        EXPECT_NE(std::find(room_.calls.begin(), room_.calls.end(), "delay 5"), room_.calls.end());
        EXPECT_NE(std::find(room_.calls.begin(), room_.calls.end(), "prediction 9"), room_.calls.end());
        if (c.error != nullptr) {
            EXPECT_TRUE(g_netplay_screen.host_lobby_prompt) << c.answer;
            EXPECT_TRUE(shows(seen, c.error)) << c.error << "\n" << seen;
            EXPECT_FALSE(std::filesystem::exists(dir_.path() / "saves" / "netplay" / "network settings"));
        } else {
            EXPECT_FALSE(g_netplay_screen.host_lobby_prompt);
            EXPECT_FALSE(shows(seen, "Lobby name")) << "the prompt closed\n" << seen;
            EXPECT_TRUE(g_netplay_screen.lan_lobby) << "a LAN room is remembered as joined";
            EXPECT_STREQ(g_netplay_screen.lan_lobby_address, endpoint.c_str());
            EXPECT_EQ(g_netplay_screen.room_size_cache, 4);
            const std::string file = testsupport::read_text(dir_.path() / "saves" / "netplay" / "network settings");
            EXPECT_NE(file.find("preferred_port=" + std::to_string(port)), std::string::npos) << file;
        }
    }
}

TEST_F(LobbyPromptsWithRoom, CreateLobbyRefusesABusyLanPortARejectedNameAndAnUnusableDisc) {
    const int port = free_port();
    ASSERT_GT(port, 0);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    std::snprintf(g_netplay_screen.host_ip, sizeof g_netplay_screen.host_ip, "127.0.0.1");
    std::snprintf(g_netplay_screen.port, sizeof g_netplay_screen.port, "%d", port);
    g_netplay_screen.lan_lobby = true;
    g_netplay_screen.host_lobby_prompt = true;
    const auto draw = screen();
    frames(draw, 3);
    press(draw, "Create Lobby");
    std::string seen = frames(draw, 2);
    ::close(fd);
    EXPECT_TRUE(shows(seen, "Port " + std::to_string(port) + " is already in use.")) << seen;
    EXPECT_TRUE(room_.calls.empty()) << "nothing was created";

    room_.set(89, +[](void*, const char* name) { return std::strcmp(name, "Rude") == 0 ? 1 : 0; });
    std::snprintf(g_netplay_screen.host_lobby_name, sizeof g_netplay_screen.host_lobby_name, "Rude");
    press(draw, "Create Lobby");
    seen = frames(draw, 2);
    EXPECT_TRUE(shows(seen, "That lobby name can't be used. Please rename the lobby.")) << seen;
    EXPECT_TRUE(room_.calls.empty());

    // A disc image that was not verified for netplay: the button is disabled and says why.
    g_netplay_screen.host_name_error[0] = '\0';
    std::snprintf(g_netplay_screen.host_lobby_name, sizeof g_netplay_screen.host_lobby_name, "Fine");
    game_.media_noun = "disc";
    std::snprintf(m_->disc.message, sizeof m_->disc.message, "Unverified dump.");
    EXPECT_EQ(launcher_model_netplay_disc_ok(m_.get()), 0);
    netplay_create_lobby(m_.get());
    EXPECT_STREQ(g_netplay_screen.create_error, "Unverified dump.");
    EXPECT_TRUE(room_.calls.empty());
    seen = frames(draw, 2);
    EXPECT_TRUE(shows(seen, "Unverified dump.")) << seen;
    press(draw, "Cancel");
    g_netplay_screen.host_lobby_prompt = true;
    seen = frames(draw, 3);
    EXPECT_FALSE(shows(seen, "Unverified dump.")) << "no stale error after reopening\n" << seen;
}

TEST_F(LobbyPromptsWithRoom, JoinLobbySendsThePasswordAndShowsEachRefusal) {
    struct Case {
        int answer;
        const char* status;  // nullptr: joined
    };
    const Case cases[] = {
        {-3, "No LAN/Direct IP lobby at that address."},
        {-2, "Incorrect password."},
        {-9, "Could not join lobby."},
        {0, nullptr},
    };
    for (const Case& c : cases) {
        g_netplay_screen = NetplayScreenState{};
        room_.calls.clear();
        room_.answer = c.answer;
        g_netplay_screen.selected_lobby = 0;
        std::snprintf(g_netplay_screen.lobby_password, sizeof g_netplay_screen.lobby_password, "s3cret");
        g_netplay_screen.join_lobby_prompt = true;
        const auto draw = screen();
        frames(draw, 3);
        press(draw, "Join");
        const std::string seen = frames(draw, 2);
        ASSERT_EQ(room_.calls.size(), 1u) << c.answer;
        EXPECT_EQ(room_.calls[0], "join lan:192.0.2.4:7777 [s3cret] bound");
        if (c.status != nullptr) {
            EXPECT_STREQ(g_netplay_screen.status, c.status);
            EXPECT_TRUE(shows(seen, c.status)) << seen;
            EXPECT_TRUE(g_netplay_screen.join_lobby_prompt);
        } else {
            EXPECT_FALSE(g_netplay_screen.join_lobby_prompt);
            EXPECT_TRUE(g_netplay_screen.lan_lobby);
            EXPECT_STREQ(g_netplay_screen.lan_lobby_address, "192.0.2.4:7777");
            EXPECT_EQ(g_netplay_screen.room_size_cache, 4) << "the lobby's capacity";
            EXPECT_STREQ(g_netplay_screen.status, "");
        }
    }
}

TEST_F(LobbyPromptsWithRoom, JoinDirectJoinsTheTypedAddress) {
    struct Case {
        int answer;
        const char* status;
    };
    const Case cases[] = {
        {-3, "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
             "firewall allows the game port."},
        {-2, "Incorrect password."},
        {1, "Could not join (lobby full, already started, or game/version mismatch)."},
        {0, nullptr},
    };
    game_.player_count = 4;
    for (const Case& c : cases) {
        g_netplay_screen = NetplayScreenState{};
        room_.calls.clear();
        room_.answer = c.answer;
        std::snprintf(g_netplay_screen.join_host, sizeof g_netplay_screen.join_host, "198.51.100.7");
        std::snprintf(g_netplay_screen.join_port, sizeof g_netplay_screen.join_port, "7790");
        std::snprintf(g_netplay_screen.join_password, sizeof g_netplay_screen.join_password, "pw");
        g_netplay_screen.join_direct_prompt = true;
        const auto draw = screen();
        frames(draw, 3);
        // The prompt's title reads "Join Direct" as well: the button sits beside "Cancel".
        const ImVec2 cancel = place_of("Cancel");
        const ImVec2 button(cancel.x + 140.0f, cancel.y);
        frames(draw, 2, button);
        frames(draw, 3, button, true);
        ASSERT_FALSE(room_.calls.empty()) << c.answer;
        EXPECT_EQ(room_.calls.back(), "join lan:198.51.100.7:7790 [pw] bound");
        if (c.status != nullptr) {
            EXPECT_STREQ(g_netplay_screen.status, c.status);
            EXPECT_TRUE(g_netplay_screen.join_direct_prompt);
            EXPECT_TRUE(shows(frames(draw, 2), c.status));
        } else {
            EXPECT_FALSE(g_netplay_screen.join_direct_prompt);
            EXPECT_TRUE(g_netplay_screen.lan_lobby);
            EXPECT_STREQ(g_netplay_screen.lan_lobby_address, "198.51.100.7:7790");
            EXPECT_EQ(g_netplay_screen.room_size_cache, 4);
        }
    }
    // A port that is not a port sends nothing.
    room_.calls.clear();
    std::snprintf(g_netplay_screen.join_port, sizeof g_netplay_screen.join_port, "77a");
    netplay_join_direct(m_.get());
    EXPECT_TRUE(room_.calls.empty());
}

TEST_F(LobbyPromptsWithRoom, SendReportSendsTheMessageReasonAndNote) {
    std::snprintf(g_netplay_screen.report_name, sizeof g_netplay_screen.report_name, "Mallory");
    std::snprintf(g_netplay_screen.report_message_ref, sizeof g_netplay_screen.report_message_ref, "msg-17");
    std::snprintf(g_netplay_screen.report_note, sizeof g_netplay_screen.report_note, "spammed links");
    g_netplay_screen.report_reason = 9;
    g_netplay_screen.report_prompt = true;
    room_.answer = 1;
    const auto draw = screen();
    frames(draw, 3);
    press(draw, "Send Report");
    std::string seen = frames(draw, 2);
    ASSERT_EQ(room_.calls.size(), 1u);
    EXPECT_EQ(room_.calls[0], "report msg-17 1 harassment [spammed links]") << "a left-over reason goes as the first";
    EXPECT_TRUE(g_netplay_screen.report_prompt);
    EXPECT_TRUE(shows(seen, "Could not send the report. Are you still connected?")) << seen;
    room_.answer = 0;
    g_netplay_screen.report_reason = 4;
    press(draw, "Send Report");
    seen = frames(draw, 2);
    ASSERT_EQ(room_.calls.size(), 2u);
    EXPECT_EQ(room_.calls[1], "report msg-17 1 spam [spammed links]");
    EXPECT_FALSE(g_netplay_screen.report_prompt);
    EXPECT_STREQ(g_netplay_screen.status, "Report sent to the moderation queue.");
    EXPECT_FALSE(shows(seen, "Reporting a message from")) << seen;

    // Without a stored message the button stays disabled.
    g_netplay_screen.report_message_ref[0] = '\0';
    g_netplay_screen.report_prompt = true;
    frames(draw, 3);
    press(draw, "Send Report");
    EXPECT_EQ(room_.calls.size(), 2u);
    EXPECT_TRUE(g_netplay_screen.report_prompt);
}

TEST_F(LobbyPromptsWithRoom, MatchFoundFollowsTheOfferAndAnswersIt) {
    using fake_netplay::Room;
    room_.browser();
    room_.set(109, +[](void* u, ZorvLauncherCNetplayOpponent* out) {
        if (Room::of(u).answer < 0) return 0;  // no opponent record
        std::snprintf(out->name, sizeof out->name, "Zed");
        std::snprintf(out->handle, sizeof out->handle, "zed99");
        std::snprintf(out->queue, sizeof out->queue, "Ranked");
        out->latency_ms = Room::of(u).answer == 1 ? -1 : 48;
        out->seconds_left = 5;
        return 1;
    });
    room_.set(110, +[](void* u, int yes) { Room::of(u).calls.push_back("answer " + std::to_string(yes)); });
    const auto draw = screen();
    std::string seen = frames(draw, 3);
    EXPECT_FALSE(shows(seen, "Match found")) << seen;
    room_.automatch_state = 2;
    seen = frames(draw, 3);
    for (const char* text : {"Match found", "Zed", "@zed99", "Queue: Ranked", "Estimated latency: ~48 ms", "Auto-declines in 5s",
                             "Accept", "Decline", "Declining or letting this lapse puts you on a short queue cooldown."}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    press(draw, "Accept");
    press(draw, "Decline");
    EXPECT_EQ(room_.calls, (std::vector<std::string>{"answer 1", "answer 0"}));
    room_.answer = 1;
    room_.automatch_state = 3;
    seen = frames(draw, 2);
    for (const char* text : {"Estimated latency: unknown", "Waiting for Zed to accept...",
                             "If they decline you go back to the front of the queue, not the back."}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "Accept")) << seen;
    room_.answer = -1;
    seen = frames(draw, 2);
    EXPECT_TRUE(shows(seen, "An opponent is ready.")) << seen;
    EXPECT_TRUE(shows(seen, "Waiting for the other player to accept...")) << seen;
    room_.automatch_state = 1;  // back in the queue
    seen = frames(draw, 3);
    EXPECT_FALSE(shows(seen, "Match found")) << seen;
    EXPECT_FALSE(g_netplay_screen.match_found_prompt);
}

TEST_F(LobbyPrompts, IgnoredAndBlockedRemovesAnEntryWithAControlByte) {
    ASSERT_TRUE(testsupport::write_text(dir_.path() / "moderation.ini", "[blocked]\nodd\x01id = Odd\n"));
    zorv_moderation_load(dir_.path().c_str());
    ASSERT_EQ(zorv_moderation_count(), 1);
    g_netplay_screen.moderation_prompt = true;
    const auto draw = screen();
    std::string seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "Odd")) << seen;
    press(draw, "Remove");
    EXPECT_EQ(zorv_moderation_count(), 0);
    seen = frames(draw, 2);
    EXPECT_TRUE(shows(seen, "Nobody is ignored or blocked.")) << seen;
}

// A chat line's player menu over the room's chat, opened with a right click on the sender.
class ChatPlayerMenu : public LobbyPromptsBase {
protected:
    void SetUp() override {
        LobbyPromptsBase::SetUp();
        g_netplay_screen.mode = 2;
    }
    std::function<void()> chat() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 400));
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
            void* const* slots = reinterpret_cast<void* const*>(room_.table());
            const ChatPanelIo io{slots[0], reinterpret_cast<int32_t (*)(void*, const char*)>(slots[80]),
                                 reinterpret_cast<int32_t (*)(void*)>(slots[81]),
                                 reinterpret_cast<int32_t (*)(void*, int32_t, ZorvLauncherCNetplayChatLine*)>(slots[82])};
            draw_chat_panel(m_.get(), &theme_, io, "chat", "CHAT", "empty", "hint", "failed", input_, &serial_, &refocus_);
            ImGui::End();
        };
    }
    void right_click(const std::function<void()>& draw, const std::string& label) {
        const ImVec2 at = place_of(label);
        ImGuiIO& io = ImGui::GetIO();
        for (int i = 0; i < 4; ++i) {
            io.MousePos = at;
            io.MouseDown[1] = i == 1;
            ImGui::NewFrame();
            draw();
            ImGui::Render();
        }
        frames(draw, 1, at);
    }
    fake_netplay::Room room_;
    char input_[256] = "";
    uint32_t serial_ = 0;
    bool refocus_ = false;
};

TEST_F(ChatPlayerMenu, AnAccountIdTheListCannotHoldIsRefusedAndSaid) {
    struct Case {
        const char* account;
        const char* item;
        int32_t level;  // afterwards
        bool said;
    };
    const Case cases[] = {
        {"acct-7", "Block Player", 2, false},
        {"acct-8", "Ignore Player", 1, false},
        {"bad\nid", "Block Player", 0, true},
        {"=bad", "Ignore Player", 0, true},
    };
    for (const Case& c : cases) {
        g_netplay_screen.status[0] = '\0';
        room_.chat.clear();
        room_.say("Mallory", c.account, "hello", 1);
        const auto draw = chat();
        frames(draw, 3);
        // The sender and the text are drawn as one run; its first glyph is the sender's.
        const ImVec2 sender = place_of("Malloryhello");
        right_click(draw, "Malloryhello");
        const std::string menu = frames(draw, 2, sender);
        ASSERT_TRUE(shows(menu, c.item)) << c.account << "\n" << menu;
        press(draw, c.item);
        EXPECT_EQ(zorv_moderation_level(c.account), c.level) << c.account;
        EXPECT_EQ(std::string(g_netplay_screen.status),
                  c.said ? "That player's account id cannot be kept in your moderation list, so nothing changed." : "")
            << c.account;
    }
}

TEST_F(LobbyPromptsWithRoom, NetworkSettingsSaveHandsTheAddressToTheTable) {
    using fake_netplay::Room;
    room_.set(2, +[](void* u, const char* url) { Room::of(u).calls.push_back(std::string("url ") + url); });
    room_.set(3, +[](void* u) { Room::of(u).calls.emplace_back("connect"); });
    room_.set(6, +[](void* u, const char* name) { Room::of(u).calls.push_back(std::string("name ") + name); });
    room_.set(8, +[](void* u) { Room::of(u).calls.emplace_back("refresh"); });
    struct Case {
        int connected;
        std::vector<std::string> calls;
        const char* status;
    };
    const Case cases[] = {
        {0, {"url wss://lobby.example/np", "name Kim", "connect", "refresh"}, "Connecting to lobby server"},
        {1, {"url wss://lobby.example/np", "name Kim", "refresh"}, ""},
    };
    for (const Case& c : cases) {
        g_netplay_screen = NetplayScreenState{};
        room_.calls.clear();
        room_.answer = c.connected;
        room_.set(4, +[](void* u) { return Room::of(u).answer; });
        std::snprintf(m_->settings.netplay_nickname, sizeof m_->settings.netplay_nickname, "Kim");
        std::snprintf(g_netplay_screen.lobby_url, sizeof g_netplay_screen.lobby_url, "wss://lobby.example/np");
        g_netplay_screen.network_settings_prompt = true;
        const auto draw = screen();
        frames(draw, 3);
        press(draw, "Save");
        EXPECT_EQ(room_.calls, c.calls) << c.connected;
        EXPECT_TRUE(g_netplay_screen.list_requested);
        EXPECT_EQ(std::string(g_netplay_screen.status).substr(0, std::strlen(c.status)), c.status);
        EXPECT_FALSE(g_netplay_screen.network_settings_prompt);
        const std::string file = testsupport::read_text(dir_.path() / "saves" / "netplay" / "network settings");
        EXPECT_NE(file.find("lobby_url=wss://lobby.example/np"), std::string::npos) << file;
    }
}

TEST_F(LobbyPromptsWithRoom, HostLobbyOffersTheTablesKindsSpectatorsAndAddresses) {
    using fake_netplay::Room;
    room_.answer = 1;  // the current kind: a two-console link
    room_.set(53, +[](void*) { return 1; });
    room_.set(54, +[](void* u) { return Room::of(u).answer; });
    room_.set(55, +[](void* u, int kind) {
        Room::of(u).calls.push_back("kind " + std::to_string(kind));
        Room::of(u).answer = kind;
    });
    room_.set(70, +[](void* u) { return int(Room::of(u).polls == 99); });
    room_.set(71, +[](void* u, int on) { Room::of(u).calls.push_back("spectators " + std::to_string(on)); });
    NetplayScreenState& st = g_netplay_screen;
    std::snprintf(st.host_ip, sizeof st.host_ip, "192.0.2.4");
    std::snprintf(st.port, sizeof st.port, "7777");
    std::snprintf(st.host_addresses[0][0], sizeof st.host_addresses[0][0], "192.0.2.4");
    std::snprintf(st.host_addresses[0][1], sizeof st.host_addresses[0][1], "Local network");
    std::snprintf(st.host_addresses[1][0], sizeof st.host_addresses[1][0], "198.51.100.9");
    st.host_address_count = 2;
    st.lan_lobby = false;
    st.host_lobby_prompt = true;
    const auto draw = screen();
    std::string seen = frames(draw, 3);
    for (const char* text : {"Lobby Type", "DEV-Odad", "P1/P2 on console A, P3/P4 on console B", "(set by lobby type)",
                             "Allow Spectators", "up to 4, on top of the players", "192.0.2.4 (Local network)"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_EQ(m_->netplay_room_size, 4) << "a link room seats four";
    // The run drawn last frame that begins with `head` (the test font has no dash glyph).
    const auto run = [](const std::string& texts, const std::string& head) {
        const size_t at = texts.find("|" + squeeze(head));
        if (at == std::string::npos) return std::string();
        const size_t end = texts.find('|', at + 1);
        return texts.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    };
    press(draw, run(seen, "Allow Spectators"));
    EXPECT_EQ(room_.calls, std::vector<std::string>{"spectators 1"});
    // The other kind seats two.
    seen = frames(draw, 2);
    press(draw, run(seen, "DEV-Odad"));
    seen = frames(draw, 2);
    press(draw, run(seen, "Standard"));
    seen = frames(draw, 2);
    EXPECT_EQ(room_.calls.back(), "kind 0");
    EXPECT_EQ(m_->netplay_room_size, 2);
    EXPECT_TRUE(shows(seen, "(one console seats 2)")) << seen;
    // The second address becomes the advertised and preferred one, and is saved.
    press(draw, "192.0.2.4 (Local network)");
    frames(draw, 2);
    press(draw, "198.51.100.9");
    EXPECT_STREQ(st.host_ip, "198.51.100.9");
    EXPECT_STREQ(st.preferred_ip, "198.51.100.9");
    const std::string file = testsupport::read_text(dir_.path() / "saves" / "netplay" / "network settings");
    EXPECT_NE(file.find("preferred_ip=198.51.100.9"), std::string::npos) << file;
    // A LAN lobby has no spectators.
    st.lan_lobby = true;
    seen = frames(draw, 2);
    EXPECT_FALSE(shows(seen, "Allow Spectators")) << seen;
}

// The room's account side for the Player Name prompt.
struct Account {
    int state = 0;
    const char* name = "";
    const char* handle = "";
    const char* error = "";
    int start_result = 0;
    int rename_result = 0;
    std::vector<std::string> calls;
};
Account g_account;

TEST_F(LobbyPromptsWithRoom, PlayerNameFollowsTheSignIn) {
    g_account = Account{};
    room_.set(90, +[](void*) { return 1; });
    room_.set(91, +[](void*) {
        g_account.calls.emplace_back("sign in");
        return g_account.start_result;
    });
    room_.set(92, +[](void*) { return g_account.state; });
    room_.set(93, +[](void*) { return g_account.name; });
    room_.set(94, +[](void*) { return g_account.handle; });
    room_.set(95, +[](void*) { return g_account.error; });
    room_.set(96, +[](void*) { g_account.calls.emplace_back("sign out"); });
    room_.set(97, +[](void*, const char* name) {
        g_account.calls.push_back(std::string("rename ") + name);
        return g_account.rename_result;
    });
    room_.set(6, +[](void*, const char* name) { g_account.calls.push_back(std::string("name ") + name); });
    room_.set(89, +[](void*, const char* name) { return std::strcmp(name, "Rude") == 0 ? 1 : 0; });
    const auto draw = screen();

    // Not signed in: the sign-in offer, a failed start, then a name saved as the player name.
    g_account.start_result = 1;
    g_account.error = "Discord is unreachable.";
    std::snprintf(g_netplay_screen.name_edit, sizeof g_netplay_screen.name_edit, "Rude");
    g_netplay_screen.player_name_prompt = true;
    std::string seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "Sign in with Discord so your name is yours across sessions.")) << seen;
    EXPECT_TRUE(shows(seen, "Player name")) << seen;
    press(draw, "Sign in with Discord");
    seen = frames(draw, 2);
    EXPECT_TRUE(shows(seen, "Discord is unreachable.")) << seen;
    press(draw, "Save");
    seen = frames(draw, 2);
    EXPECT_TRUE(shows(seen, "That name can't be used. Please pick another one.")) << seen;
    EXPECT_TRUE(g_netplay_screen.player_name_prompt);
    std::snprintf(g_netplay_screen.name_edit, sizeof g_netplay_screen.name_edit, "Kim");
    press(draw, "Save");
    EXPECT_FALSE(g_netplay_screen.player_name_prompt);
    EXPECT_STREQ(m_->settings.netplay_nickname, "Kim");
    EXPECT_EQ(g_account.calls, (std::vector<std::string>{"sign in", "name Kim"}));

    // Signed in: the account, its handle, and Save renames the account.
    g_account.calls.clear();
    g_account.state = 2;
    g_account.name = "Ann";
    g_account.handle = "ann42";
    g_account.rename_result = 1;
    std::snprintf(g_netplay_screen.name_edit, sizeof g_netplay_screen.name_edit, "Annie");
    g_netplay_screen.player_name_prompt = true;
    seen = frames(draw, 3);
    for (const char* text : {"Signed in as", "Ann", "@ann42", "Sign out", "Display name (other players see this)"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    press(draw, "Save");
    EXPECT_TRUE(g_netplay_screen.player_name_prompt) << "the account refused the name";
    g_account.rename_result = 0;
    press(draw, "Save");
    EXPECT_FALSE(g_netplay_screen.player_name_prompt);
    EXPECT_EQ(g_account.calls, (std::vector<std::string>{"rename Annie", "rename Annie", "name Annie"}));
    EXPECT_STREQ(m_->settings.netplay_nickname, "Kim") << "the account's name is not the player name";

    // Waiting for the browser.
    g_account.state = 1;
    g_netplay_screen.player_name_prompt = true;
    seen = frames(draw, 3);
    EXPECT_TRUE(shows(seen, "Finish signing in on the page that opened in your browser, then come back here.")) << seen;
    press(draw, "Cancel");
    g_account = Account{};
}

TEST_F(LobbyPromptsWithRoom, CancellingWithoutANameLeavesNetplayAndMayAskAgain) {
    m_->settings.netplay_nickname[0] = '\0';
    launcher_model_set_view(m_.get(), 3);
    g_netplay_screen.name_prompt_offered = true;
    g_netplay_screen.player_name_prompt = true;
    const auto draw = screen();
    frames(draw, 3);
    press(draw, "Cancel");
    EXPECT_FALSE(g_netplay_screen.player_name_prompt);
    EXPECT_FALSE(g_netplay_screen.name_prompt_offered);
    EXPECT_EQ(m_->view, 0);
}

}  // namespace

}  // namespace lobby_prompts_test
