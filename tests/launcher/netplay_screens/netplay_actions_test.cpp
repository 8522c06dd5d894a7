// Netplay actions over a scripted callbacks record: every error code and where its message goes,
// taking a pending launch (a refused mod commit keeps it pending), the host addresses and joining
// the selected lobby.
#include <gtest/gtest.h>


#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace netplay_actions_test {

namespace {

struct FakeTable {
    std::vector<void*> slots = std::vector<void*>(128, nullptr);
    std::string error;
    int cleared = 0;
    int guests_unconnected = 0;
    const char* matchmaking = nullptr;
    ZorvLauncherCNetplaySession launch{};
    int consumed = 0;
    std::vector<ZorvLauncherCNetplayHostAddress> addresses;
    const char* lan = nullptr;
    std::vector<ZorvLauncherCNetplayLobby> lobbies;
    int join_result = 0;
    std::string join_bind;

    static FakeTable& of(void* u) { return *static_cast<FakeTable*>(u); }
    FakeTable() {
        slots[0] = this;
        set(NP_SLOT_LAST_ERROR, +[](void* u) { return of(u).error.c_str(); });
        set(NP_SLOT_CLEAR_ERROR, +[](void* u) {
            of(u).error.clear();
            ++of(u).cleared;
        });
        set(NP_SLOT_GUESTS_UNCONNECTED, +[](void* u) { return of(u).guests_unconnected; });
        set(NP_SLOT_MATCHMAKING_MESSAGE, +[](void* u) { return of(u).matchmaking; });
        set(NP_SLOT_LAUNCH_GET, +[](void* u, ZorvLauncherCNetplaySession* out) {
            *out = of(u).launch;
            return 1;
        });
        set(NP_SLOT_LAUNCH_CONSUMED, +[](void* u) { ++of(u).consumed; });
        set(NP_SLOT_HOST_ADDRESS_GET, +[](void* u, int i, ZorvLauncherCNetplayHostAddress* out) {
            if (size_t(i) >= of(u).addresses.size()) return 0;
            *out = of(u).addresses[size_t(i)];
            return 1;
        });
        set(NP_SLOT_LAN_ADDRESS, +[](void* u, char* buffer, int size) {
            if (of(u).lan == nullptr) return 0;
            std::snprintf(buffer, size_t(size), "%s", of(u).lan);
            return 1;
        });
        set(NP_SLOT_LOBBY_GET, +[](void* u, int i, ZorvLauncherCNetplayLobby* out) {
            if (i < 0 || size_t(i) >= of(u).lobbies.size()) return 0;
            *out = of(u).lobbies[size_t(i)];
            return 1;
        });
        set(NP_SLOT_JOIN_LOBBY, +[](void* u, const ZorvLauncherCNetplayLobby*, const char*, const char* bind) {
            of(u).join_bind = bind;
            return of(u).join_result;
        });
    }
    template <typename F>
    void set(int n, F f) {
        slots[size_t(n)] = reinterpret_cast<void*>(f);
    }
    const ZorvLauncherCNetplayCallbacks* table() const {
        return reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(slots.data());
    }
};

struct FakeProvider {
    ZorvLauncherCModProvider provider{};
    int commits = 0;
    int result = 1;
    const char* error = "";
    static FakeProvider& of(void* c) { return *static_cast<FakeProvider*>(c); }
    FakeProvider() {
        provider.context = this;
        provider.commit_netplay = [](void* c, const char*) {
            ++of(c).commits;
            return of(c).result;
        };
        provider.error = [](void* c) { return of(c).error; };
    }
};

// A message as the 160-byte status line holds it.
std::string cut(const char* text) { return std::string(text).substr(0, sizeof g_netplay_screen.status - 1); }

class NetplayActions : public testing::Test {
protected:
    void SetUp() override {
        std::memset(&g_netplay_screen, 0, sizeof g_netplay_screen);
        g_netplay_screen.selected_lobby = -1;
        game_.netplay_enabled = 1;
        game_.netplay = table_.table();
        game_.media_noun = "Disc";
        game_.player_count = 2;
        game_.mod_provider = &provider_.provider;
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    }
    void TearDown() override { std::memset(&g_netplay_screen, 0, sizeof g_netplay_screen); }
    void make_launchable() {
        std::snprintf(model_->image_path, sizeof model_->image_path, "/games/disc.cue");
        std::snprintf(model_->image_size_text, sizeof model_->image_size_text, "700 MB");
        model_->disc.verdict = 1;
        model_->job_busy = false;
    }
    FakeTable table_;
    FakeProvider provider_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST_F(NetplayActions, EveryErrorCodeAndWhereItsMessageGoes) {
    struct Case {
        const char* code;
        const char* status;  // null: the status line stays empty
    };
    const Case cases[] = {
        {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
        {"need_players", "Need two players before starting."},
        {"missing_endpoints", "Peer connection info missing \u2014 have guests rejoin, then retry Play."},
        {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
        {"not_host", "Only the host can start the match."},
        {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy zorv-net-server main."},
        {"connect_timeout_ice",
         "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
        {"connect_timeout_lan",
         "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
        {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
        {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
        {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
        {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
        {"version_mismatch", "Game version does not match the lobby."},
        {"game_mismatch", "This lobby is for a different game."},
        {"peer_needs_mods",
         "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
        {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
        {"local_not_ready", "Cannot start yet: select your copy of the game first."},
        {"peer_needs_files",
         "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
        {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
        {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
        {"cooldown", "Matchmaking: Cooldown For Declining"},
        {"abc", "Lobby error: abc"},
        {"ice_not_connected", launcher_model_relay_error_text("ice_not_connected", 0)},
        {"relay_unavailable", launcher_model_relay_error_text("relay_unavailable", 0)},
        {"name_rejected", nullptr},
        {"lobby_name_rejected", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        g_netplay_screen.status[0] = '\0';
        table_.error = c.code;
        const int cleared = table_.cleared;
        np_ingest_last_error(model_.get(), table_.table());
        EXPECT_EQ(std::string(g_netplay_screen.status), cut(c.status != nullptr ? c.status : ""));
        EXPECT_EQ(table_.cleared, cleared + 1);
    }
    EXPECT_STREQ(g_netplay_screen.name_error, "That name can't be used. Please pick another one.");
    EXPECT_TRUE(g_netplay_screen.player_name_prompt && g_netplay_screen.name_prompt_offered);
    EXPECT_STREQ(g_netplay_screen.host_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_TRUE(g_netplay_screen.host_lobby_prompt);

    table_.guests_unconnected = 1;
    table_.error = "relay_unavailable";
    np_ingest_last_error(model_.get(), table_.table());
    EXPECT_EQ(std::string(g_netplay_screen.status), cut(launcher_model_relay_error_text("relay_unavailable", 1)));
    table_.matchmaking = "Queue paused";
    table_.error = "cooldown";
    np_ingest_last_error(model_.get(), table_.table());
    EXPECT_STREQ(g_netplay_screen.status, "Matchmaking: Queue paused");
    table_.error.clear();
    const int cleared = table_.cleared;
    np_ingest_last_error(model_.get(), table_.table());
    EXPECT_EQ(table_.cleared, cleared) << "no code: nothing cleared";
}

TEST_F(NetplayActions, APendingLaunch) {
    table_.launch.active = 1;
    table_.launch.session_id = 77;
    // No launchable disc: refused and consumed.
    testing::internal::CaptureStderr();
    np_try_launch(model_.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "netplay: launch refused: no verified Disc selected\n");
    EXPECT_STREQ(g_netplay_screen.status, "Cannot start: select your Disc first.");
    EXPECT_EQ(table_.consumed, 1);
    EXPECT_EQ(model_->exit_request, 0);
    // A refused mod commit keeps the launch pending.
    make_launchable();
    provider_.result = 0;
    provider_.error = "hd: 1.2 is not installed";
    np_try_launch(model_.get());
    EXPECT_EQ(provider_.commits, 1);
    EXPECT_STREQ(model_->mod_status, "hd: 1.2 is not installed");
    EXPECT_STREQ(g_netplay_screen.status, "Cannot start: hd: 1.2 is not installed");
    EXPECT_EQ(table_.consumed, 1) << "not consumed";
    EXPECT_EQ(model_->exit_request, 0);
    EXPECT_EQ(model_->settings.netplay_session.active, 0);
    provider_.error = "";
    np_try_launch(model_.get());
    EXPECT_STREQ(model_->mod_status, "The mod operation failed.");
    // Accepted: copied into the settings, consumed, the window closes for play.
    provider_.result = 1;
    np_try_launch(model_.get());
    EXPECT_EQ(model_->settings.netplay_session.session_id, 77u);
    EXPECT_EQ(table_.consumed, 2);
    EXPECT_EQ(model_->exit_request, 1);
    // A record with a zero leading word is no launch.
    model_->exit_request = 0;
    table_.launch.active = 0;
    np_try_launch(model_.get());
    EXPECT_EQ(model_->exit_request, 0);
}

TEST_F(NetplayActions, HostAddresses) {
    ZorvLauncherCNetplayHostAddress a{};
    std::snprintf(a.address, sizeof a.address, "192.0.2.4");
    std::snprintf(a.label, sizeof a.label, "Ethernet");
    ZorvLauncherCNetplayHostAddress b = a;
    std::snprintf(b.address, sizeof b.address, "198.51.100.9");
    table_.addresses = {a, a, b};
    std::snprintf(g_netplay_screen.preferred_ip, sizeof g_netplay_screen.preferred_ip, "198.51.100.9");
    np_refresh_host_ip(model_.get());
    EXPECT_EQ(g_netplay_screen.host_address_count, 2) << "the repeated address once";
    EXPECT_STREQ(g_netplay_screen.host_ip, "198.51.100.9");
    std::snprintf(g_netplay_screen.preferred_ip, sizeof g_netplay_screen.preferred_ip, "203.0.113.1");
    np_refresh_host_ip(model_.get());
    EXPECT_STREQ(g_netplay_screen.host_ip, "192.0.2.4") << "a preferred address no longer listed: the first";
    EXPECT_STREQ(g_netplay_screen.preferred_ip, "192.0.2.4");
    table_.addresses.clear();
    table_.lan = "192.0.2.77";
    np_refresh_host_ip(model_.get());
    EXPECT_STREQ(g_netplay_screen.host_ip, "192.0.2.77");
    EXPECT_STREQ(g_netplay_screen.host_addresses[0][1], "Local network");
    table_.lan = nullptr;
    np_refresh_host_ip(model_.get());
    EXPECT_STREQ(g_netplay_screen.host_ip, "Unavailable");
    EXPECT_STREQ(g_netplay_screen.preferred_ip, "192.0.2.77") << "kept";
}

TEST_F(NetplayActions, JoiningTheSelectedLobby) {
    np_join_selected(model_.get());
    EXPECT_STREQ(g_netplay_screen.status, "Select a lobby from the server list.");
    g_netplay_screen.selected_lobby = 0;
    np_join_selected(model_.get());
    EXPECT_STREQ(g_netplay_screen.status, "Selected lobby is no longer available.");
    ZorvLauncherCNetplayLobby lobby{};
    std::snprintf(lobby.id, sizeof lobby.id, "lan:192.0.2.4:7777");
    lobby.password_required = 1;
    table_.lobbies = {lobby};
    std::snprintf(g_netplay_screen.lobby_password, sizeof g_netplay_screen.lobby_password, "old");
    np_join_selected(model_.get());
    EXPECT_TRUE(g_netplay_screen.join_lobby_prompt);
    EXPECT_STREQ(g_netplay_screen.lobby_password, "");
    EXPECT_TRUE(table_.join_bind.empty()) << "the password prompt joins";
    table_.lobbies[0].password_required = 0;
    table_.join_result = -3;
    np_join_selected(model_.get());
    EXPECT_STREQ(g_netplay_screen.status,
                 "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
    EXPECT_EQ(table_.join_bind.rfind("0.0.0.0:", 0), 0u);
    table_.join_result = 1;
    np_join_selected(model_.get());
    EXPECT_STREQ(g_netplay_screen.status, "Could not join lobby.");
    table_.join_result = 0;
    np_join_selected(model_.get());
    EXPECT_TRUE(g_netplay_screen.lan_lobby);
    EXPECT_STREQ(g_netplay_screen.lan_lobby_address, "192.0.2.4:7777");
    EXPECT_EQ(g_netplay_screen.room_size_cache, 2) << "no room size given: the game's players";
    std::snprintf(table_.lobbies[0].id, sizeof table_.lobbies[0].id, "room-42");
    table_.lobbies[0].room_size = 4;
    np_join_selected(model_.get());
    EXPECT_FALSE(g_netplay_screen.lan_lobby);
    EXPECT_STREQ(g_netplay_screen.lan_lobby_address, "");
    EXPECT_EQ(g_netplay_screen.room_size_cache, 4);
}

// What the list and host actions asked of the table.
struct Asked {
    std::vector<int> discovery;
    int lists = 0;
    int connects = 0;
    std::string name;
    int sign_in = 0;
    const char* account = "";
};
Asked g_asked;

void wire_list_and_host(FakeTable& table) {
    g_asked = Asked();
    table.set(100, +[](void*, int v) { g_asked.discovery.push_back(v); });
    table.set(NP_SLOT_REQUEST_LOBBY_LIST, +[](void*) { ++g_asked.lists; });
    table.set(NP_SLOT_CONNECT, +[](void*) { ++g_asked.connects; });
    table.set(NP_SLOT_SET_PLAYER_NAME, +[](void*, const char* name) { g_asked.name = name; });
    table.set(92, +[](void*) { return g_asked.sign_in; });
    table.set(93, +[](void*) { return g_asked.account; });
}

TEST_F(NetplayActions, RefreshingTheList) {
    wire_list_and_host(table_);
    g_netplay_screen.mode = 1;
    g_netplay_screen.selected_lobby = 3;
    std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "old");
    np_refresh_lobby_list(model_.get());
    EXPECT_EQ(g_asked.discovery, std::vector<int>{1});
    EXPECT_EQ(g_asked.lists, 1);
    EXPECT_EQ(g_asked.connects, 0) << "LAN lists without the server";
    EXPECT_TRUE(g_netplay_screen.list_requested);
    EXPECT_STREQ(g_netplay_screen.status, "");
    EXPECT_EQ(g_netplay_screen.selected_lobby, -1);
    g_netplay_screen.mode = 2;
    g_netplay_screen.list_requested = false;
    std::snprintf(model_->settings.netplay_nickname, sizeof model_->settings.netplay_nickname, "Rin");
    np_refresh_lobby_list(model_.get());
    EXPECT_EQ(g_asked.connects, 1);
    EXPECT_EQ(g_asked.lists, 2);
    EXPECT_EQ(g_asked.name, "Rin");
    EXPECT_TRUE(g_netplay_screen.list_requested);
    EXPECT_STREQ(g_netplay_screen.status, "Connecting to lobby server\u2026");
}

TEST_F(NetplayActions, HostingALobby) {
    wire_list_and_host(table_);
    table_.lan = "192.0.2.5";
    np_host_lobby_action(model_.get());
    EXPECT_STREQ(g_netplay_screen.status, "Mount the supported .cue dump before hosting.");
    EXPECT_FALSE(g_netplay_screen.host_lobby_prompt);
    make_launchable();
    model_->disc.tracks_ok = 1;
    std::snprintf(model_->disc.toc_fingerprint, sizeof model_->disc.toc_fingerprint, "toc");
    g_netplay_screen.status[0] = '\0';
    np_host_lobby_action(model_.get());
    EXPECT_TRUE(g_netplay_screen.player_name_prompt) << "no name and not signed in: the name first";
    EXPECT_FALSE(g_netplay_screen.host_lobby_prompt);
    g_netplay_screen.player_name_prompt = false;
    std::snprintf(model_->settings.netplay_nickname, sizeof model_->settings.netplay_nickname, "Rin");
    std::snprintf(g_netplay_screen.host_password, sizeof g_netplay_screen.host_password, "secret");
    g_netplay_screen.mode = 1;
    np_host_lobby_action(model_.get());
    EXPECT_TRUE(g_netplay_screen.host_lobby_prompt);
    EXPECT_TRUE(g_netplay_screen.lan_lobby);
    EXPECT_EQ(g_asked.connects, 0) << "a LAN lobby needs no server";
    EXPECT_STREQ(g_netplay_screen.host_ip, "192.0.2.5");
    EXPECT_STREQ(g_netplay_screen.host_lobby_name, "Rin's Lobby");
    EXPECT_STREQ(g_netplay_screen.host_password, "");
    // Online and signed in: the account's name, unless a name was chosen.
    g_netplay_screen.host_lobby_name[0] = '\0';
    g_netplay_screen.mode = 2;
    g_asked.sign_in = 2;
    g_asked.account = "rin_online";
    np_host_lobby_action(model_.get());
    EXPECT_FALSE(g_netplay_screen.lan_lobby);
    EXPECT_EQ(g_asked.connects, 1);
    EXPECT_STREQ(g_netplay_screen.host_lobby_name, "rin_online's Lobby");
    std::snprintf(g_netplay_screen.host_lobby_name, sizeof g_netplay_screen.host_lobby_name, "Friday");
    model_->settings.netplay_nickname[0] = '\0';
    g_netplay_screen.player_name_prompt = false;
    np_host_lobby_action(model_.get());
    EXPECT_FALSE(g_netplay_screen.player_name_prompt) << "signed in: no name needed";
    EXPECT_STREQ(g_netplay_screen.host_lobby_name, "Friday");
}

TEST_F(NetplayActions, ADiscThatCannotHostSaysWhy) {
    std::snprintf(model_->disc.message, sizeof model_->disc.message, "This disc is for another region.");
    np_host_lobby_action(model_.get());
    EXPECT_STREQ(g_netplay_screen.status, "This disc is for another region.");
    EXPECT_FALSE(g_netplay_screen.host_lobby_prompt);
}

// What the automatch operations saw and answer.
struct Automatch {
    int state = 0;
    int choices = 1;
    int join_result = 0;
    int leaves = 0;
    std::vector<std::string> joins;
};
Automatch g_automatch;

TEST_F(NetplayActions, Automatch) {
    struct Case {
        const char* name;
        int state;
        int choices;  // -1: no automatch_choice_count
        int join_result;  // -9: no automatch_join
        const char* matchmaking;
        int leaves;
        int joins;
        bool prompt;
        const char* status;
    };
    const Case cases[] = {
        {"queued: leaves", 1, 1, 0, nullptr, 1, 0, false, "old"},
        {"several queues: the choice", 0, 2, 0, nullptr, 0, 0, true, "old"},
        {"the default queue", 0, 1, 0, nullptr, 0, 1, false, ""},
        {"no queue count: the default queue", 0, -1, 0, nullptr, 0, 1, false, ""},
        {"an offer pending still joins", 2, 0, 0, nullptr, 0, 1, false, ""},
        {"refused with the matchmaker's word", 0, 1, 1, "Queue closed for maintenance", 0, 1, false,
         "Queue closed for maintenance"},
        {"refused without a word", 0, 1, 1, "", 0, 1, false, "Could not join the automatch queue."},
        {"no join operation", 0, 1, -9, nullptr, 0, 0, false, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_automatch = Automatch();
        g_automatch.state = c.state;
        g_automatch.choices = c.choices;
        g_automatch.join_result = c.join_result;
        table_.matchmaking = c.matchmaking;
        table_.set(NP_SLOT_AUTOMATCH_STATE, +[](void*) { return g_automatch.state; });
        table_.set(NP_SLOT_AUTOMATCH_LEAVE, +[](void*) { ++g_automatch.leaves; });
        table_.slots[NP_SLOT_AUTOMATCH_CHOICE_COUNT] = nullptr;
        if (c.choices >= 0) table_.set(NP_SLOT_AUTOMATCH_CHOICE_COUNT, +[](void*) { return g_automatch.choices; });
        table_.slots[NP_SLOT_AUTOMATCH_JOIN] = nullptr;
        if (c.join_result != -9) {
            table_.set(NP_SLOT_AUTOMATCH_JOIN, +[](void*, const char* queue) {
                g_automatch.joins.emplace_back(queue);
                return g_automatch.join_result;
            });
        }
        g_netplay_screen.automatch_prompt = false;
        std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "old");
        np_automatch_action(model_.get());
        EXPECT_EQ(g_automatch.leaves, c.leaves);
        ASSERT_EQ(int(g_automatch.joins.size()), c.joins);
        if (c.joins == 1) {
            EXPECT_EQ(g_automatch.joins[0], "") << "the default queue is the empty text";
        }
        EXPECT_EQ(g_netplay_screen.automatch_prompt, c.prompt);
        EXPECT_STREQ(g_netplay_screen.status, c.status);
    }
}

TEST_F(NetplayActions, NothingWithoutAnEnabledTable) {
    game_.netplay_enabled = 2;  // only exactly 1 enables the table
    launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    g_netplay_screen.selected_lobby = -1;
    np_join_selected(model_.get());
    np_connect_and_list(model_.get());
    np_refresh_lobby_list(model_.get());
    np_host_lobby_action(model_.get());
    np_automatch_action(model_.get());
    EXPECT_STREQ(g_netplay_screen.status, "");
    EXPECT_FALSE(g_netplay_screen.list_requested);
    EXPECT_FALSE(g_netplay_screen.host_lobby_prompt);
}

}  // namespace

}  // namespace netplay_actions_test
