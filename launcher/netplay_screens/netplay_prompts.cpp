// The name, server and direct-join prompts, and the header's player-name button: the sign-in, the
// server address and the direct join go through the netplay table when there is one.
#include "launcher/netplay_screens/netplay_prompts.h"

#include <imgui.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/emoji/emoji_display.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/netplay_screens/automatch_prompt.h"
#include "launcher/netplay_screens/lobby_prompts.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/network_settings.h"
#include "launcher/netplay_screens/port_helpers.h"
#include "launcher/setup/prep_job.h"

namespace {

NetplayScreenState& S() { return g_netplay_screen; }

// Copies text into the field, cut to its size, always terminated (nothing when the size is 0).
void set_text(char* field, size_t size, const char* text) {
    if (size == 0) return;
    const size_t n = text != nullptr ? strnlen(text, size - 1) : 0;
    if (n != 0) std::memmove(field, text, n);
    field[n] = '\0';
}

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

template <typename F>
F table_slot(const LauncherModel* m, int n) {
    return netplay_table::slot<F>(np_table(m), n);
}

void* table_user(const LauncherModel* m) { return netplay_table::user(np_table(m)); }

const char* table_text(const LauncherModel* m, int n) {
    const auto f = table_slot<const char* (*)(void*)>(m, n);
    const char* text = f != nullptr ? f(table_user(m)) : nullptr;
    return text != nullptr ? text : "";
}

int sign_in_state(const LauncherModel* m) {
    return netplay_table::ask(np_table(m), NP_SLOT_SIGN_IN_STATE, 0);
}

void wrapped(const ZuzColor& c, float width, const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextColored(vec(c), "%s", text);
    ImGui::PopTextWrapPos();
}

// The sign-in part of the Player Name prompt, when the table offers a sign-in.
void sign_in_part(const LauncherModel* m, const LauncherTheme* th) {
    const auto offered = table_slot<int (*)(void*)>(m, NP_SLOT_SIGN_IN_OFFERED);
    if (table_slot<void*>(m, NP_SLOT_SIGN_IN_STATE) == nullptr || offered == nullptr || offered(table_user(m)) == 0) {
        return;
    }
    const int state = sign_in_state(m);
    if (state == 2) {
        ImGui::TextColored(vec(th->text_muted), "%s", launcher_i18n_text("Signed in as"));
        ImGui::SameLine();
        const char* name = table_text(m, NP_SLOT_SIGNED_IN_NAME);
        ImGui::TextColored(vec(th->good), "%s", name[0] != '\0' ? name : launcher_i18n_text("Signed in"));
        const char* handle = table_text(m, NP_SLOT_ACCOUNT_HANDLE);
        if (handle[0] != '\0') {
            ImGui::SameLine();
            ImGui::TextColored(vec(th->text_muted), "@%s", handle);
        }
        if (ImGui::Button(launcher_i18n_text("Sign out"))) {
            if (const auto out = table_slot<void (*)(void*)>(m, NP_SLOT_SIGN_OUT)) out(table_user(m));
            S().name_error[0] = '\0';
        }
    } else if (state == 1) {
        ImGui::TextColored(vec(th->accent), "%s", launcher_i18n_text("Waiting for Discord\xE2\x80\xA6"));
        wrapped(th->text_muted, 360.0f,
                launcher_i18n_text("Finish signing in on the page that opened in your browser, then come back here."));
    } else {
        wrapped(th->text_muted, 360.0f,
                launcher_i18n_text("Sign in with Discord so your name is yours across sessions. Online play requires "
                                   "sign-in; LAN does not."));
        if (ImGui::Button(launcher_i18n_text("Sign in with Discord"), ImVec2(200.0f, 0.0f))) {
            const auto start = table_slot<int (*)(void*)>(m, NP_SLOT_START_SIGN_IN);
            if (start == nullptr || start(table_user(m)) != 0) {
                const char* why = table_text(m, NP_SLOT_SIGN_IN_ERROR);
                set_text(S().name_error, sizeof S().name_error, why[0] != '\0' ? why : "Could not start the sign-in.");
            } else {
                S().name_error[0] = '\0';
            }
        }
        if (state == 3) wrapped(th->warn, 360.0f, table_text(m, NP_SLOT_SIGN_IN_ERROR));
    }
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
}

// The account's name while signed in, else empty.
const char* account_name(const LauncherModel* m) {
    return sign_in_state(m) == 2 ? table_text(m, NP_SLOT_SIGNED_IN_NAME) : "";
}

// Save: the table may refuse the name; a signed-in player renames the account, another one the
// player name. False when refused.
bool save_player_name(LauncherModel* m) {
    const char* refused = "That name can't be used. Please pick another one.";
    if (const auto check = table_slot<int (*)(void*, const char*)>(m, NP_SLOT_CHECK_PLAYER_NAME);
        check != nullptr && check(table_user(m), S().name_edit) != 0) {
        set_text(S().name_error, sizeof S().name_error, refused);
        return false;
    }
    if (sign_in_state(m) == 2) {
        const auto rename = table_slot<int (*)(void*, const char*)>(m, NP_SLOT_RENAME_ACCOUNT);
        if (rename != nullptr && rename(table_user(m), S().name_edit) != 0) {
            set_text(S().name_error, sizeof S().name_error, refused);
            return false;
        }
    } else {
        netplay_set_player_name(m, S().name_edit);
    }
    if (const auto set = table_slot<void (*)(void*, const char*)>(m, NP_SLOT_SET_PLAYER_NAME)) {
        set(table_user(m), S().name_edit);
    }
    return true;
}

void player_name_prompt(LauncherModel* m, const LauncherTheme* th) {
    if (!netplay_begin_prompt("Player Name", &S().player_name_prompt, 0.0f)) return;
    sign_in_part(m, th);
    const bool signed_in = sign_in_state(m) == 2;
    ImGui::TextColored(vec(th->text_muted), "%s",
                       launcher_i18n_text(signed_in ? "Display name (other players see this)" : "Player name"));
    ImGui::SetNextItemWidth(320.0f);
    const bool enter = ImGui::InputText("##player_name", S().name_edit, sizeof S().name_edit,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    if (ImGui::IsItemEdited()) {
        S().name_error[0] = '\0';
    } else if (S().name_error[0] != '\0') {
        wrapped(th->warn, 320.0f, S().name_error);
    }
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) {
        const char* account = account_name(m);
        set_text(S().name_edit, sizeof S().name_edit, account[0] != '\0' ? account : m->settings.netplay_nickname);
        if (S().name_edit[0] == '\0') {
            S().name_prompt_offered = false;
            launcher_model_set_view(m, 0);
        }
        netplay_close_prompt(&S().player_name_prompt);
    }
    ImGui::SameLine();
    const bool empty = S().name_edit[0] == '\0';
    ImGui::BeginDisabled(empty);
    const bool save = ImGui::Button(launcher_i18n_text("Save"), ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    if ((save || enter) && !empty && save_player_name(m)) netplay_close_prompt(&S().player_name_prompt);
    ImGui::EndPopup();
}

void network_settings_prompt(LauncherModel* m, const LauncherTheme* th) {
    if (!netplay_begin_prompt("Network Settings", &S().network_settings_prompt, 520.0f)) return;
    ImGui::TextColored(vec(th->text_muted), "%s", launcher_i18n_text("Lobby server URL"));
    ImGui::SetNextItemWidth(440.0f);
    const bool enter = ImGui::InputText("##lobby_server_url", S().lobby_url, sizeof S().lobby_url,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) {
        netplay_reset_server_url(m);
        netplay_close_prompt(&S().network_settings_prompt);
    }
    ImGui::SameLine();
    const bool empty = S().lobby_url[0] == '\0';
    ImGui::BeginDisabled(empty);
    const bool save = ImGui::Button(launcher_i18n_text("Save"), ImVec2(120.0f, 0.0f));
    ImGui::EndDisabled();
    if ((save || enter) && !empty) {
        netplay_apply_server_url(m);
        netplay_close_prompt(&S().network_settings_prompt);
    }
    ImGui::EndPopup();
}

void join_direct_prompt(LauncherModel* m, const LauncherTheme* th) {
    if (!netplay_begin_prompt("Join Direct", &S().join_direct_prompt, 0.0f)) return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 440.0f);
    ImGui::TextUnformatted(launcher_i18n_text(
        "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 hosts "
        "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting room "
        "open. Use their LAN IP on the same network, or their Public IP with UDP port-forwarded to the host PC. "
        "Players of another title's online lobbies join from that title's server list."));
    ImGui::PopTextWrapPos();
    ImGui::Spacing();
    ImGui::SetNextItemWidth(280.0f);
    ImGui::InputText(launcher_i18n_text("Host IP"), S().join_host, sizeof S().join_host);
    ImGui::SetNextItemWidth(160.0f);
    ImGui::InputText(launcher_i18n_text("Port"), S().join_port, sizeof S().join_port, ImGuiInputTextFlags_CharsDecimal);
    ImGui::SetNextItemWidth(280.0f);
    ImGui::InputText(launcher_i18n_text("Password (optional)"), S().join_password, sizeof S().join_password,
                     ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    if (S().status[0] != '\0') {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 440.0f);
        ImGui::TextColored(vec(th->warn), "%s", S().status);
        ImGui::PopTextWrapPos();
    }
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) netplay_close_prompt(&S().join_direct_prompt);
    ImGui::SameLine();
    const bool ready = S().join_host[0] != '\0' && netplay_port_text_ok(S().join_port);
    ImGui::BeginDisabled(!ready);
    // Joining needs the netplay table; without it the button has nothing to call.
    if (ImGui::Button(launcher_i18n_text("Join Direct"), ImVec2(140.0f, 0.0f))) {
        netplay_join_direct(m);
        if (!S().join_direct_prompt) ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

}  // namespace

bool netplay_begin_prompt(const char* title, bool* raised, float width) {
    if (*raised && !ImGui::IsPopupOpen(title)) {
        ImGui::OpenPopup(title);
        if (width > 0.0f) ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    }
    return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
}

void netplay_close_prompt(bool* raised) {
    *raised = false;
    ImGui::CloseCurrentPopup();
}

bool netplay_port_text_ok(const char* text) {
    if (text == nullptr || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    return errno == 0 && end != nullptr && *end == '\0' && port >= 1 && port <= 65535;
}

bool np_save_network_settings(const LauncherModel* m) {
    LauncherNetplayNetwork network;
    copy_str(network.lobby_url, sizeof network.lobby_url, S().lobby_url);
    copy_str(network.shown_ip, sizeof network.shown_ip, S().host_ip);
    copy_str(network.preferred_ip, sizeof network.preferred_ip, S().preferred_ip);
    copy_str(network.port, sizeof network.port, S().port);
    return np_network_settings_write(launcher_model_user_dir(m), &network) == 0;
}

void netplay_reset_server_url(const LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    const auto current = netplay_table::slot<const char* (*)(void*)>(t, NP_SLOT_LOBBY_SERVER_NAME);
    set_text(S().lobby_url, sizeof S().lobby_url, current != nullptr ? current(netplay_table::user(t)) : "");
}

void netplay_set_player_name(LauncherModel* m, const char* name) {
    if (m == nullptr || name == nullptr) return;
    char old_default[96];
    std::snprintf(old_default, sizeof old_default, "%s's Lobby", m->settings.netplay_nickname);
    if (S().host_lobby_name[0] == '\0' || std::strcmp(S().host_lobby_name, old_default) == 0) {
        std::snprintf(S().host_lobby_name, sizeof S().host_lobby_name, "%s's Lobby", name);
    }
    set_text(m->settings.netplay_nickname, sizeof m->settings.netplay_nickname, name);
}

void netplay_player_name_button(LauncherModel* m, ImVec2 size) {
    const char* account = account_name(m);
    const char* name = account[0] != '\0' ? account
                       : m->settings.netplay_nickname[0] != '\0' ? m->settings.netplay_nickname
                                                                  : launcher_i18n_text("Set player name");
    char shown[96];
    emoji_display(name, shown, sizeof shown);
    ImGui::PushID("player_name_button");
    if (ImGui::Button(shown, size)) {
        set_text(S().name_edit, sizeof S().name_edit, account[0] != '\0' ? account : m->settings.netplay_nickname);
        S().name_error[0] = '\0';
        S().player_name_prompt = true;
    }
    ImGui::PopID();
}

void netplay_apply_server_url(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    using netplay_table::slot;
    void* const user = netplay_table::user(t);
    if (const auto set_url = slot<void (*)(void*, const char*)>(t, NP_SLOT_SET_LOBBY_SERVER)) set_url(user, S().lobby_url);
    np_save_network_settings(m);
    if (const auto set_name = slot<void (*)(void*, const char*)>(t, NP_SLOT_SET_PLAYER_NAME);
        set_name != nullptr && m->settings.netplay_nickname[0] != '\0') {
        set_name(user, m->settings.netplay_nickname);
    }
    const bool connected = netplay_table::ask(t, NP_SLOT_IS_CONNECTED, 0) != 0;
    const bool connecting = netplay_table::ask(t, NP_SLOT_IS_CONNECTING, 0) != 0;
    if (const auto connect = slot<void (*)(void*)>(t, NP_SLOT_CONNECT); connect != nullptr && !connected && !connecting) {
        connect(user);
    }
    if (const auto refresh = slot<void (*)(void*)>(t, NP_SLOT_REQUEST_LOBBY_LIST)) refresh(user);
    S().list_requested = true;
    if (!connected) set_text(S().status, sizeof S().status, "Connecting to lobby server\xE2\x80\xA6");
}

void netplay_join_direct(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    const auto join = netplay_table::slot<int (*)(void*, const ZorvLauncherCNetplayLobby*, const char*, const char*)>(
        t, NP_SLOT_JOIN_LOBBY);
    NetplayScreenState& st = S();
    if (join == nullptr || st.join_host[0] == '\0' || !netplay_port_text_ok(st.join_port)) return;
    ZorvLauncherCNetplayLobby lobby;
    std::memset(&lobby, 0, sizeof lobby);
    std::snprintf(lobby.id, sizeof lobby.id, "lan:%.*s:%.*s", int(sizeof st.join_host - 1), st.join_host,
                  int(sizeof st.join_port - 1), st.join_port);
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        set_text(st.status, sizeof st.status, "No free UDP port near 7778. Try again.");
        return;
    }
    const int result = join(netplay_table::user(t), &lobby, st.join_password, bind);
    if (result != 0) {
        set_text(st.status, sizeof st.status,
                 result == -3 ? "No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
                                "forwarded, and the firewall allows the game port."
                 : result == -2 ? "Incorrect password."
                                : "Could not join (lobby full, already started, or game/version mismatch).");
        return;
    }
    st.lan_lobby = true;
    set_text(st.lan_lobby_address, sizeof st.lan_lobby_address, lobby.id + 4);
    st.room_size_cache = launcher_model_netplay_room_max_players(m, true);
    m->netplay_room_size = st.room_size_cache;
    st.status[0] = '\0';
    st.join_direct_prompt = false;
}

void draw_netplay_prompts(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    player_name_prompt(m, th);
    network_settings_prompt(m, th);
    join_direct_prompt(m, th);
    draw_host_lobby_prompt(m, th);
    draw_join_lobby_prompt(m, th);
    draw_moderation_prompt(th);
    draw_report_prompt(m, th);
    draw_automatch_prompt(m, th);
    draw_match_found_prompt(m, th);
}
