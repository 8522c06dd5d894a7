// What the netplay views do with the product's netplay callbacks: list and join lobbies, find the
// addresses to host on, take a pending match launch, and turn error codes into messages.
#include "launcher/netplay_screens/netplay_actions.h"

#include <cstdio>
#include <string>
#include <cstring>

#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/lobby_prompts.h"
#include "launcher/netplay_screens/lobby_snapshot.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/netplay_screens/port_helpers.h"
#include "launcher/setup/prep_job.h"
#include "mods/package_store/selection/launcher_provider.h"

namespace {

using netplay_table::slot;
using netplay_table::user;

template <size_t N>
void set_text(char (&field)[N], const char* text) {
    copy_str(field, N, text);
}

void status(const char* text) { set_text(g_netplay_screen.status, text); }

struct ErrorMessage {
    const char* code;
    const char* message;
};

// Codes whose message goes to the status line as it stands.
const ErrorMessage kStatusMessages[] = {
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
};

}  // namespace

const ZorvLauncherCNetplayCallbacks* np_table(const LauncherModel* m) {
    return m != nullptr && m->game != nullptr && m->game->netplay_enabled == 1 ? m->game->netplay : nullptr;
}

void np_connect_and_list(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    if (const auto set_name = slot<void (*)(void*, const char*)>(t, NP_SLOT_SET_PLAYER_NAME);
        set_name != nullptr && m->settings.netplay_nickname[0] != '\0') {
        set_name(user(t), m->settings.netplay_nickname);
    }
    const auto is_connected = slot<int (*)(void*)>(t, NP_SLOT_IS_CONNECTED);
    const auto is_connecting = slot<int (*)(void*)>(t, NP_SLOT_IS_CONNECTING);
    const bool connected = is_connected != nullptr && is_connected(user(t)) != 0;
    const bool connecting = is_connecting != nullptr && is_connecting(user(t)) != 0;
    if (const auto connect = slot<void (*)(void*)>(t, NP_SLOT_CONNECT); !connected && connect != nullptr && !connecting) {
        connect(user(t));
    }
    if (const auto request = slot<void (*)(void*)>(t, NP_SLOT_REQUEST_LOBBY_LIST)) request(user(t));
    g_netplay_screen.list_requested = true;
    if (!connected) status("Connecting to lobby server\u2026");
}

void np_refresh_host_ip(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    NetplayScreenState& st = g_netplay_screen;
    st.host_address_count = 0;
    const auto add = [&](const char* address, const char* label) {
        for (int i = 0; i < st.host_address_count; ++i) {
            if (std::strcmp(st.host_addresses[i][0], address) == 0) return;
        }
        set_text(st.host_addresses[st.host_address_count][0], address);
        set_text(st.host_addresses[st.host_address_count][1], label);
        ++st.host_address_count;
    };
    if (const auto get = slot<int (*)(void*, int, ZorvLauncherCNetplayHostAddress*)>(t, NP_SLOT_HOST_ADDRESS_GET)) {
        for (int i = 0; i < 8; ++i) {
            ZorvLauncherCNetplayHostAddress record;
            std::memset(&record, 0, sizeof record);
            if (get(user(t), i, &record) == 0) break;
            record.address[63] = record.label[63] = '\0';
            if (record.address[0] != '\0') add(record.address, record.label);
        }
    }
    if (st.host_address_count == 0) {
        char lan[64] = "";
        const auto lan_address = slot<int (*)(void*, char*, int)>(t, NP_SLOT_LAN_ADDRESS);
        if (lan_address != nullptr && lan_address(user(t), lan, sizeof lan) != 0 && lan[0] != '\0') {
            lan[63] = '\0';
            add(lan, "Local network");
        }
    }
    if (st.host_address_count == 0) {
        set_text(st.host_ip, "Unavailable");
        return;
    }
    const char* wanted = st.preferred_ip[0] != '\0' ? st.preferred_ip : st.host_ip;
    int shown = 0;
    for (int i = 0; i < st.host_address_count; ++i) {
        if (std::strcmp(st.host_addresses[i][0], wanted) == 0) {
            shown = i;
            break;
        }
    }
    set_text(st.host_ip, st.host_addresses[shown][0]);
    set_text(st.preferred_ip, st.host_addresses[shown][0]);
}

void np_refresh_lobby_list(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    NetplayScreenState& st = g_netplay_screen;
    if (st.mode == 1) {
        if (t != nullptr) {
            if (const auto discover = slot<void (*)(void*, int)>(t, NP_SLOT_LAN_DISCOVERY)) discover(user(t), 1);
            if (const auto request = slot<void (*)(void*)>(t, NP_SLOT_REQUEST_LOBBY_LIST)) request(user(t));
            st.list_requested = true;
            status("");
        }
    } else {
        np_connect_and_list(m);
    }
    st.selected_lobby = -1;
}

void np_host_lobby_action(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    NetplayScreenState& st = g_netplay_screen;
    if (launcher_model_netplay_disc_ok(m) == 0) {
        status(m->disc.message[0] != '\0' ? m->disc.message : "Mount the supported .cue dump before hosting.");
        return;
    }
    const auto sign_in_state = slot<int (*)(void*)>(t, NP_SLOT_SIGN_IN_STATE);
    const auto signed_in_name = slot<const char* (*)(void*)>(t, NP_SLOT_SIGNED_IN_NAME);
    const char* account = sign_in_state != nullptr && signed_in_name != nullptr && sign_in_state(user(t)) == 2
                              ? signed_in_name(user(t))
                              : nullptr;
    const bool signed_in = account != nullptr && account[0] != '\0';
    if (!signed_in && m->settings.netplay_nickname[0] == '\0') {
        st.name_edit[0] = st.name_error[0] = '\0';
        st.player_name_prompt = true;
        return;
    }
    st.lan_lobby = st.mode == 1;
    if (st.mode != 1) np_connect_and_list(m);
    np_refresh_host_ip(m);
    if (st.host_lobby_name[0] == '\0') {
        std::snprintf(st.host_lobby_name, sizeof st.host_lobby_name, "%s's Lobby",
                      signed_in ? account : m->settings.netplay_nickname);
    }
    st.host_password[0] = '\0';
    st.host_lobby_prompt = true;
}

void np_automatch_action(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    if (np_automatch_state(t) == 1) {
        if (const auto leave = slot<void (*)(void*)>(t, NP_SLOT_AUTOMATCH_LEAVE)) leave(user(t));
        return;
    }
    if (const auto choices = slot<int (*)(void*)>(t, NP_SLOT_AUTOMATCH_CHOICE_COUNT); choices != nullptr && choices(user(t)) > 1) {
        g_netplay_screen.automatch_prompt = true;
        return;
    }
    np_automatch_join(m, "");
}

void np_automatch_join(LauncherModel* m, const char* choice) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    const auto join = slot<int (*)(void*, const char*)>(t, NP_SLOT_AUTOMATCH_JOIN);
    if (join == nullptr) return;
    if (join(user(t), choice) == 0) {
        status("");
        return;
    }
    const auto mm = slot<const char* (*)(void*)>(t, NP_SLOT_MATCHMAKING_MESSAGE);
    const char* said = mm != nullptr ? mm(user(t)) : nullptr;
    status(said != nullptr && said[0] != '\0' ? said : "Could not join the automatch queue.");
}

int np_automatch_state(const ZorvLauncherCNetplayCallbacks* t) {
    const auto state = slot<int (*)(void*)>(t, NP_SLOT_AUTOMATCH_STATE);
    return state != nullptr ? state(user(t)) : 0;
}

void np_join_selected(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    NetplayScreenState& st = g_netplay_screen;
    if (st.selected_lobby < 0) {
        status("Select a lobby from the server list.");
        return;
    }
    ZorvLauncherCNetplayLobby lobby;
    std::memset(&lobby, 0, sizeof lobby);
    const auto get = slot<int (*)(void*, int, ZorvLauncherCNetplayLobby*)>(t, NP_SLOT_LOBBY_GET);
    if (get == nullptr || get(user(t), st.selected_lobby, &lobby) == 0) {
        status("Selected lobby is no longer available.");
        return;
    }
    if (lobby.password_required != 0) {
        st.lobby_password[0] = '\0';
        st.join_lobby_prompt = true;
        return;
    }
    const auto join = slot<int (*)(void*, const ZorvLauncherCNetplayLobby*, const char*, const char*)>(t, NP_SLOT_JOIN_LOBBY);
    if (join == nullptr) return;
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        status("No free UDP port near 7778. Try again.");
        return;
    }
    const int result = join(user(t), &lobby, "", bind);
    if (result == -3) {
        status("No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
        return;
    }
    if (result != 0) {
        status("Could not join lobby.");
        return;
    }
    lobby.id[sizeof lobby.id - 1] = '\0';
    const bool lan = std::strncmp(lobby.id, "lan:", 4) == 0;
    st.lan_lobby = lan;
    set_text(st.lan_lobby_address, lan ? lobby.id + 4 : "");
    st.room_size_cache = lobby.room_size > 1 ? lobby.room_size : launcher_model_netplay_room_max_players(m, lan);
}

void np_try_launch(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    const auto get = slot<int (*)(void*, ZorvLauncherCNetplaySession*)>(t, NP_SLOT_LAUNCH_GET);
    if (get == nullptr) return;
    ZorvLauncherCNetplaySession launch{};
    if (get(user(t), &launch) == 0 || launch.active == 0) return;
    const auto consumed = slot<void (*)(void*)>(t, NP_SLOT_LAUNCH_CONSUMED);
    if (launcher_model_can_launch(m) == 0) {
        const char* noun = m->game->media_noun != nullptr && m->game->media_noun[0] != '\0' ? m->game->media_noun : "ROM";
        std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
        char line[160];
        std::snprintf(line, sizeof line, "Cannot start: select your %s first.", noun);
        status(line);
        if (consumed != nullptr) consumed(user(t));
        return;
    }
    const ZorvLauncherCModProvider* provider = m->game->mod_provider;
    if (provider != nullptr && provider->commit_netplay != nullptr &&
        provider->commit_netplay(provider->context, m->image_path) == 0) {
        const char* error = provider->error != nullptr ? provider->error(provider->context) : nullptr;
        set_text(m->mod_status, error != nullptr && error[0] != '\0' ? error : "The mod operation failed.");
        char line[sizeof g_netplay_screen.status];
        const std::string reason = std::string("Cannot start: ") +
                                   (m->mod_status[0] != '\0' ? m->mod_status
                                                            : "this lobby's mods could not be applied on this machine.");
        copy_str(line, sizeof line, reason.c_str());
        status(line);
        return;  // the launch stays pending for the next frame
    }
    m->settings.netplay_session = launch;
    if (consumed != nullptr) consumed(user(t));
    m->exit_request = 1;
}

void np_ingest_last_error(LauncherModel* m, const ZorvLauncherCNetplayCallbacks* t) {
    const auto last_error = slot<const char* (*)(void*)>(t, NP_SLOT_LAST_ERROR);
    if (m == nullptr || last_error == nullptr) return;
    const char* code = last_error(user(t));
    if (code == nullptr || code[0] == '\0') return;
    NetplayScreenState& st = g_netplay_screen;
    const auto guests = slot<int (*)(void*)>(t, NP_SLOT_GUESTS_UNCONNECTED);
    const char* relay = launcher_model_relay_error_text(code, guests != nullptr && guests(user(t)) != 0);
    const auto message = [&]() -> const char* {
        for (const ErrorMessage& e : kStatusMessages) {
            if (std::strcmp(e.code, code) == 0) return e.message;
        }
        return nullptr;
    };
    if (std::strcmp(code, "name_rejected") == 0) {
        set_text(st.name_error, "That name can't be used. Please pick another one.");
        m->settings.netplay_nickname[0] = '\0';
        st.player_name_prompt = true;
        st.name_prompt_offered = true;
    } else if (std::strcmp(code, "lobby_name_rejected") == 0) {
        set_text(st.host_name_error, "That lobby name can't be used. Please rename the lobby.");
        st.host_lobby_prompt = true;
    } else if (relay != nullptr) {
        status(relay);
    } else if (const char* text = message()) {
        status(text);
    } else if (std::strcmp(code, "cooldown") == 0) {
        const auto mm = slot<const char* (*)(void*)>(t, NP_SLOT_MATCHMAKING_MESSAGE);
        const char* said = mm != nullptr ? mm(user(t)) : nullptr;
        char line[sizeof st.status];
        std::snprintf(line, sizeof line, "Matchmaking: %s", said != nullptr && said[0] != '\0' ? said : "Cooldown For Declining");
        status(line);
    } else {
        char line[sizeof st.status];
        std::snprintf(line, sizeof line, "Lobby error: %s", code);
        status(line);
    }
    if (const auto clear = slot<void (*)(void*)>(t, NP_SLOT_CLEAR_ERROR)) clear(user(t));
}

int np_guess_local_seat(const LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || user(t) == nullptr) return 0;
    if (const auto launch = slot<int (*)(void*, ZorvLauncherCNetplaySession*)>(t, NP_SLOT_LAUNCH_GET)) {
        ZorvLauncherCNetplaySession record;
        std::memset(&record, 0, sizeof record);
        if (launch(user(t), &record) != 0 && record.active != 0 && record.local_slot >= 0) return record.local_slot;
    }
    const char* nickname = m->settings.netplay_nickname;
    char own[sizeof m->settings.netplay_nickname];
    set_text(own, nickname);
    if (own[0] == '\0') {
        const auto account = slot<const char* (*)(void*)>(t, NP_SLOT_SIGNED_IN_NAME);
        set_text(own, account != nullptr ? account(user(t)) : "");
    }
    const auto count = slot<int (*)(void*)>(t, NP_SLOT_MEMBER_COUNT);
    const auto get = slot<int (*)(void*, int, ZorvLauncherCNetplayMember*)>(t, NP_SLOT_MEMBER_GET);
    if (count == nullptr || get == nullptr || own[0] == '\0') return 0;
    const int seats = count(user(t));
    for (int i = 0; i < seats; ++i) {
        ZorvLauncherCNetplayMember member;
        std::memset(&member, 0, sizeof member);
        if (get(user(t), i, &member) == 0) continue;
        member.name[sizeof member.name - 1] = '\0';
        if (member.name[0] != '\0' && std::strcmp(member.name, own) == 0) return member.seat >= 0 ? member.seat : i;
    }
    return 0;
}
