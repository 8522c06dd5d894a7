// Host Lobby, Join Lobby, Ignored & Blocked and Report Message prompts. Creating and joining a lobby
// and sending a report go through the netplay table; without one the disc never counts as usable for
// netplay, so "Create Lobby" stays disabled, and "Join" and "Send Report" have nothing to call.
#include "launcher/netplay_screens/lobby_prompts.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/moderation/moderation_list.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/netplay_screens/port_helpers.h"
#include "launcher/setup/prep_job.h"

namespace {

struct ReportReason {
    const char* id;
    const char* label;
};

const ReportReason kReasons[7] = {
    {"harassment", "Harassment"},         {"hate_speech", "Hate speech"}, {"threats", "Threats"},
    {"sexual_content", "Sexual content"}, {"spam", "Spam"},               {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};

enum {
    NP_SLOT_CREATE_LOBBY = 13,
    NP_SLOT_SET_INPUT_DELAY = 33,
    NP_SLOT_SET_ROLLBACK = 40,
    NP_SLOT_SET_INPUT_PREDICTION = 42,
    NP_SLOT_KINDS_OFFERED = 53,
    NP_SLOT_KIND = 54,
    NP_SLOT_SET_KIND = 55,
    NP_SLOT_SPECTATORS_ALLOWED = 70,
    NP_SLOT_SET_SPECTATORS_ALLOWED = 71,
    NP_SLOT_CHECK_NAME = 89,
    NP_SLOT_SET_MAX_PLAYERS = 117,
    NP_SLOT_REPORT_MESSAGE = 98,
};

NetplayScreenState& S() { return g_netplay_screen; }

using netplay_table::slot;
using netplay_table::user;
using netplay_table::ask;

template <size_t N>
void set_text(char (&field)[N], const char* text) {
    const size_t n = text != nullptr ? strnlen(text, N - 1) : 0;
    if (n != 0) std::memmove(field, text, n);
    field[n] = '\0';
}

const char* disc_problem(const LauncherModel* m, const char* otherwise) {
    return m->disc.message[0] != '\0' ? m->disc.message : otherwise;
}

void port_message(bool lan, const char* port) {
    std::snprintf(S().create_error, sizeof S().create_error,
                  lan ? "Port %.15s is already in use. Choose a different port for this LAN lobby."
                      : "No free UDP port near %.15s. Try again.",
                  port);
}

// The room capacity between 2 and the largest room the lobby's kind can seat.
int clamped_capacity(const LauncherModel* m) {
    const int top = std::min(launcher_model_netplay_room_max_players(m, S().lan_lobby), 8);
    return std::clamp(m->netplay_room_size, 2, std::max(top, 2));
}

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void muted(const LauncherTheme* th, const char* text) { ImGui::TextColored(vec(th->text_muted), "%s", launcher_i18n_text(text)); }

void wrapped(const ZuzColor& c, float width, const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextColored(vec(c), "%s", text);
    ImGui::PopTextWrapPos();
}

int reason_index(int stored) { return stored >= 0 && stored < 7 ? stored : 0; }

// The lobby kinds the table offers: a standard room or a two-console link. Sets the capacity the
// kind seats; false when the table offers no kinds.
bool kind_row(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t, int* kind) {
    if (ask(t, NP_SLOT_KINDS_OFFERED, 0) == 0) return false;
    static const char* const kKinds[2] = {"Standard \xE2\x80\x94 1 console, 2 players",
                                          "DEV-Odad \xE2\x80\x94 2 consoles, 4 players"};
    *kind = ask(t, NP_SLOT_KIND, 0) == 1 ? 1 : 0;
    muted(th, "Lobby Type");
    ImGui::SetNextItemWidth(220.0f);
    if (ImGui::BeginCombo("##host_lobby_kind", launcher_i18n_text(kKinds[*kind]))) {
        for (int k = 0; k < 2; ++k) {
            if (ImGui::Selectable(launcher_i18n_text(kKinds[k]), k == *kind)) {
                if (const auto set = slot<void (*)(void*, int)>(t, NP_SLOT_SET_KIND)) set(user(t), k);
                *kind = k;
            }
        }
        ImGui::EndCombo();
    }
    if (*kind == 1) {
        ImGui::SameLine();
        muted(th, "P1/P2 on console A, P3/P4 on console B");
    }
    m->netplay_room_size = *kind == 1 ? 4 : 2;
    ImGui::Spacing();
    return true;
}

void capacity_row(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t, bool kinds,
                  int kind) {
    const int lan_limit = launcher_model_netplay_room_max_players(m, S().lan_lobby);
    const int online_limit = launcher_model_netplay_room_max_players(m, false);
    const int top = std::min(lan_limit, 8);
    m->netplay_room_size = clamped_capacity(m);
    muted(th, "Max Players");
    const bool disabled = lan_limit < 3 || kinds;
    ImGui::BeginDisabled(disabled);
    ImGui::SetNextItemWidth(140.0f);
    char shown[16];
    std::snprintf(shown, sizeof shown, "%d", m->netplay_room_size);
    if (ImGui::BeginCombo("##host_max_players", shown)) {
        for (int n = 2; n <= top; ++n) {
            char entry[16];
            std::snprintf(entry, sizeof entry, "%d", n);
            if (ImGui::Selectable(entry, n == m->netplay_room_size)) {
                m->netplay_room_size = n;
                // The table says whether a room of that size can still roll back.
                const auto set = slot<int (*)(void*, int)>(t, NP_SLOT_SET_MAX_PLAYERS);
                const int answer = set != nullptr ? set(user(t), n) : -1;
                if (answer >= 0) S().rollback = answer != 0;
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    if (S().lan_lobby && !kinds && lan_limit < online_limit) {
        ImGui::SameLine();
        ImGui::TextColored(vec(th->text_muted), launcher_i18n_text("(LAN / Direct IP rooms are %d-player)"), top);
        ImGui::SameLine();
        ImGui::TextColored(vec(th->text_muted), launcher_i18n_text("Host online for up to %d players."), online_limit);
    } else if (disabled) {
        ImGui::SameLine();
        muted(th, !kinds ? "(this game is 2-player)" : kind == 1 ? "(set by lobby type)" : "(one console seats 2)");
    }
}

void spectators_row(const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t) {
    const auto set = slot<void (*)(void*, int)>(t, NP_SLOT_SET_SPECTATORS_ALLOWED);
    if (S().lan_lobby || set == nullptr || slot<void*>(t, NP_SLOT_SPECTATORS_ALLOWED) == nullptr) return;
    ImGui::Spacing();
    bool allowed = ask(t, NP_SLOT_SPECTATORS_ALLOWED, 0) != 0;
    if (ImGui::Checkbox(launcher_i18n_text("Allow Spectators"), &allowed)) set(user(t), allowed ? 1 : 0);
    ImGui::SameLine();
    ImGui::TextColored(vec(th->text_muted), launcher_i18n_text("up to %d, on top of the players"), 4);
}

void address_row(LauncherModel* m, const LauncherTheme* th) {
    if (!ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300.0f);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120.0f);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    muted(th, "Advertised IP Address");
    ImGui::TableSetColumnIndex(1);
    muted(th, "Port");
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-1.0f);
    NetplayScreenState& st = S();
    const int count = std::clamp(st.host_address_count, 0, 8);
    if (count < 2) {
        ImGui::InputText("##host_ip", st.host_ip, sizeof st.host_ip, ImGuiInputTextFlags_ReadOnly);
    } else {
        int current = 0;
        for (int i = 0; i < count; ++i) {
            if (std::strcmp(st.host_addresses[i][0], st.host_ip) == 0) current = i;
        }
        const auto label = [&](int i, char* out, size_t size) {
            if (st.host_addresses[i][1][0] != '\0') {
                std::snprintf(out, size, "%.63s (%.63s)", st.host_addresses[i][0], st.host_addresses[i][1]);
            } else {
                std::snprintf(out, size, "%.63s", st.host_addresses[i][0]);
            }
        };
        char shown[136];
        label(current, shown, sizeof shown);
        if (ImGui::BeginCombo("##host_ip", shown)) {
            for (int i = 0; i < count; ++i) {
                char entry[136];
                label(i, entry, sizeof entry);
                ImGui::PushID(i);
                if (ImGui::Selectable(entry, i == current)) {
                    set_text(st.host_ip, st.host_addresses[i][0]);
                    set_text(st.preferred_ip, st.host_addresses[i][0]);
                    np_save_network_settings(m);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##host_port", S().port, sizeof S().port, ImGuiInputTextFlags_CharsDecimal);
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
    ImGui::EndTable();
}

}  // namespace

int launcher_model_netplay_room_max_players(const LauncherModel* m, bool) {
    // Without a netplay layer no online room is larger than a LAN one: both seat the game's players.
    return m != nullptr ? std::clamp(m->player_count, 2, 8) : 2;
}

bool netplay_create_lobby_ready(const char* port, const char* host_ip, bool disc_ok) {
    const char* ip = host_ip != nullptr ? host_ip : "";
    return netplay_port_text_ok(port) && std::strcmp(ip, "Unavailable") != 0 && std::strcmp(ip, "Detecting...") != 0 &&
           disc_ok;
}

const char* netplay_report_reason_id(int index) { return kReasons[reason_index(index)].id; }

const char* netplay_report_reason_label(int index) { return kReasons[reason_index(index)].label; }

bool netplay_report_ready(bool report_slot, const char* message_ref) {
    return report_slot && message_ref != nullptr && message_ref[0] != '\0';
}

void netplay_create_lobby(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    NetplayScreenState& st = S();
    if (const auto check = slot<int (*)(void*, const char*)>(t, NP_SLOT_CHECK_NAME);
        check != nullptr && st.host_lobby_name[0] != '\0' && check(user(t), st.host_lobby_name) != 0) {
        set_text(st.host_name_error, "That lobby name can't be used. Please rename the lobby.");
        return;
    }
    if (launcher_model_netplay_disc_ok(m) == 0) {
        set_text(st.create_error, disc_problem(m, "Disc TOC not valid for netplay."));
        return;
    }
    const auto create = slot<int (*)(void*, const char*, const char*, const char*, const ZorvLauncherCSettings*, int, int)>(
        t, NP_SLOT_CREATE_LOBBY);
    if (create == nullptr) return;
    const bool lan = st.lan_lobby;
    if (!lan) np_connect_and_list(m);
    const char* port_text = st.port[0] != '\0' ? st.port : "7777";
    char endpoint[96];
    std::snprintf(endpoint, sizeof endpoint, "%.63s:%.15s", st.host_ip[0] != '\0' ? st.host_ip : "127.0.0.1", port_text);
    const int port = launcher_endpoint_port(endpoint);
    if (lan) {
        if (launcher_udp_port_available(port) == 0) {
            port_message(true, port_text);
            return;
        }
    } else {
        const int free_port = launcher_udp_find_free_port(port, 32);
        if (free_port < 0) {
            port_message(false, port_text);
            return;
        }
        if (free_port != port) launcher_endpoint_set_port(endpoint, sizeof endpoint, free_port);
    }
    m->netplay_room_size = clamped_capacity(m);
    if (const auto set = slot<void (*)(void*, int)>(t, NP_SLOT_SET_ROLLBACK)) set(user(t), st.rollback ? 1 : 0);
    if (const auto set = slot<void (*)(void*, int)>(t, NP_SLOT_SET_INPUT_PREDICTION)) set(user(t), st.input_prediction);
    if (const auto set = slot<void (*)(void*, int)>(t, NP_SLOT_SET_INPUT_DELAY)) set(user(t), st.input_delay);
    const int result = create(user(t), st.host_lobby_name[0] != '\0' ? st.host_lobby_name : "Netplay Lobby", endpoint,
                              st.host_password, &m->settings, lan ? 1 : 0, m->netplay_room_size);
    if (result == -4) {
        port_message(lan, port_text);
        return;
    }
    if (result != 0) {
        set_text(st.create_error, "Could not create lobby.");
        return;
    }
    std::snprintf(st.port, sizeof st.port, "%d", launcher_endpoint_port(endpoint));
    set_text(st.lan_lobby_address, endpoint);
    if (st.host_ip[0] != '\0') set_text(st.preferred_ip, st.host_ip);
    np_save_network_settings(m);
    st.room_size_cache = m->netplay_room_size;
    st.create_error[0] = '\0';
    // Without a server connection the table cannot say the room is open: the model remembers it.
    const auto connected = slot<int (*)(void*)>(t, NP_SLOT_IS_CONNECTED);
    if (lan || connected == nullptr || connected(user(t)) == 0) st.lan_lobby = true;
    st.host_lobby_prompt = false;
}

void netplay_join_locked_lobby(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    NetplayScreenState& st = S();
    const auto get = slot<int (*)(void*, int, ZorvLauncherCNetplayLobby*)>(t, NP_SLOT_LOBBY_GET);
    const auto join = slot<int (*)(void*, const ZorvLauncherCNetplayLobby*, const char*, const char*)>(t, NP_SLOT_JOIN_LOBBY);
    ZorvLauncherCNetplayLobby lobby;
    std::memset(&lobby, 0, sizeof lobby);
    if (get == nullptr || join == nullptr || st.selected_lobby < 0 || get(user(t), st.selected_lobby, &lobby) == 0) {
        set_text(st.status, "Selected lobby is no longer available.");
        return;
    }
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        set_text(st.status, "No free UDP port near 7778. Try again.");
        return;
    }
    const int result = join(user(t), &lobby, st.lobby_password, bind);
    if (result != 0) {
        set_text(st.status, result == -3   ? "No LAN/Direct IP lobby at that address."
                            : result == -2 ? "Incorrect password."
                                           : "Could not join lobby.");
        return;
    }
    lobby.id[sizeof lobby.id - 1] = '\0';
    const bool lan = std::strncmp(lobby.id, "lan:", 4) == 0;
    st.lan_lobby = lan;
    set_text(st.lan_lobby_address, lan ? lobby.id + 4 : "");
    const int limit = launcher_model_netplay_room_max_players(m, lan);
    st.room_size_cache = lobby.room_size >= 2 ? lobby.room_size : limit;
    m->netplay_room_size = st.room_size_cache;
    st.status[0] = '\0';
    st.join_lobby_prompt = false;
}

void netplay_send_report(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    const auto report = slot<int (*)(void*, const char* const*, int, const char*, const char*)>(t, NP_SLOT_REPORT_MESSAGE);
    NetplayScreenState& st = S();
    st.report_message_ref[sizeof st.report_message_ref - 1] = '\0';
    if (!netplay_report_ready(report != nullptr, st.report_message_ref)) return;
    const char* refs[1] = {st.report_message_ref};
    if (report(user(t), refs, 1, netplay_report_reason_id(st.report_reason), st.report_note) != 0) {
        set_text(st.report_error, "Could not send the report. Are you still connected?");
        return;
    }
    st.report_error[0] = '\0';
    set_text(st.status, "Report sent to the moderation queue.");
    st.report_prompt = false;
}

void draw_host_lobby_prompt(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    if (!netplay_begin_prompt("Host Lobby", &S().host_lobby_prompt, 520.0f)) {
        S().create_error[0] = '\0';
        return;
    }
    muted(th, "Lobby name");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_lobby_name", S().host_lobby_name, sizeof S().host_lobby_name);
    if (ImGui::IsItemEdited()) {
        S().host_name_error[0] = '\0';
    } else if (S().host_name_error[0] != '\0') {
        wrapped(th->warn, 430.0f, S().host_name_error);
    }
    ImGui::Spacing();
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    int kind = 0;
    const bool kinds = kind_row(m, th, t, &kind);
    capacity_row(m, th, t, kinds, kind);
    spectators_row(th, t);
    ImGui::Spacing();
    address_row(m, th);
    ImGui::Spacing();
    muted(th, "Password (optional)");
    ImGui::SetNextItemWidth(430.0f);
    ImGui::InputText("##host_password", S().host_password, sizeof S().host_password, ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) {
        S().create_error[0] = '\0';
        netplay_close_prompt(&S().host_lobby_prompt);
    }
    ImGui::SameLine();
    // The disc counts as usable only with a netplay table.
    const bool disc_ok = launcher_model_netplay_disc_ok(m) != 0;
    ImGui::BeginDisabled(!netplay_create_lobby_ready(S().port, S().host_ip, disc_ok));
    const bool create = ImGui::Button(launcher_i18n_text("Create Lobby"), ImVec2(150.0f, 0.0f));
    ImGui::EndDisabled();
    if (!disc_ok && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", disc_problem(m, launcher_i18n_text("Mount the supported .cue dump for netplay.")));
    }
    if (create) {
        netplay_create_lobby(m);
        if (!S().host_lobby_prompt) ImGui::CloseCurrentPopup();
    }
    if (S().create_error[0] != '\0') wrapped(th->warn, 430.0f, S().create_error);
    ImGui::EndPopup();
}

void draw_join_lobby_prompt(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    if (!netplay_begin_prompt("Join Lobby", &S().join_lobby_prompt, 0.0f)) return;
    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputText(launcher_i18n_text("Password"), S().lobby_password, sizeof S().lobby_password,
                     ImGuiInputTextFlags_Password);
    if (S().status[0] != '\0') ImGui::TextColored(vec(th->warn), "%s", S().status);
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) netplay_close_prompt(&S().join_lobby_prompt);
    ImGui::SameLine();
    // Joining hands the selected lobby to the netplay table; without one there is nothing to join.
    ImGui::BeginDisabled(!netplay_table_present(m));
    if (ImGui::Button(launcher_i18n_text("Join"), ImVec2(120.0f, 0.0f))) {
        netplay_join_locked_lobby(m);
        if (!S().join_lobby_prompt) ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
}

void draw_moderation_prompt(const LauncherTheme* th) {
    if (th == nullptr) return;
    if (!netplay_begin_prompt("Ignored & Blocked", &S().moderation_prompt, 520.0f)) return;
    if (zorv_moderation_count() == 0) {
        muted(th, "Nobody is ignored or blocked.");
        muted(th, "Right-click a player's name to add one.");
    } else {
        muted(th, "Names are only labels -- the list follows the account, so renaming does not escape it.");
        ImGui::Spacing();
        if (ImGui::BeginTable("##mod_list", 3)) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f);
            for (int i = 0; i < zorv_moderation_count(); ++i) {
                char id[40];
                char label[64];
                int32_t level = 0;
                if (zorv_moderation_get(i, id, sizeof id, label, sizeof label, &level) == 0) break;
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(label[0] != '\0' ? label : "(unknown)");
                ImGui::TableSetColumnIndex(1);
                ImGui::AlignTextToFramePadding();
                if (level == 2) {
                    ImGui::TextColored(vec(th->warn), "%s", launcher_i18n_text("Blocked"));
                } else {
                    muted(th, "Ignored");
                }
                ImGui::TableSetColumnIndex(2);
                const bool remove = ImGui::Button(launcher_i18n_text("Remove"), ImVec2(84.0f, 0.0f));
                ImGui::PopID();
                if (remove) {
                    // The last entry moves into this one's place: the listing stops for this frame.
                    zorv_moderation_set(id, nullptr, 0);
                    break;
                }
            }
            ImGui::EndTable();
        }
    }
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Close"), ImVec2(120.0f, 0.0f))) netplay_close_prompt(&S().moderation_prompt);
    ImGui::EndPopup();
}

void draw_report_prompt(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    if (!netplay_begin_prompt("Report Message", &S().report_prompt, 520.0f)) return;
    muted(th, "Reporting a message from");
    ImGui::SameLine(0.0f, 5.0f);
    ImGui::TextUnformatted(S().report_name);
    ImGui::Spacing();
    S().report_reason = reason_index(S().report_reason);
    muted(th, "Reason");
    ImGui::SetNextItemWidth(260.0f);
    if (ImGui::BeginCombo("##report_reason", launcher_i18n_text(netplay_report_reason_label(S().report_reason)))) {
        for (int i = 0; i < 7; ++i) {
            const char* label = launcher_i18n_text(netplay_report_reason_label(i));
            if (ImGui::Selectable(label, i == S().report_reason)) S().report_reason = i;
        }
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    muted(th, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460.0f);
    ImGui::InputTextWithHint("##report_note", launcher_i18n_text("What happened, in a sentence"), S().report_note,
                             sizeof S().report_note);
    ImGui::Spacing();
    wrapped(th->text_muted, 460.0f,
            launcher_i18n_text("The server already has the message and records its own copy, along with a little of the "
                               "conversation around it. Nothing is sent from here except the reason and your note."));
    if (S().report_error[0] != '\0') ImGui::TextColored(vec(th->warn), "%s", S().report_error);
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Cancel"), ImVec2(120.0f, 0.0f))) netplay_close_prompt(&S().report_prompt);
    ImGui::SameLine();
    const bool report_slot = slot<void*>(np_table(m), NP_SLOT_REPORT_MESSAGE) != nullptr;
    ImGui::BeginDisabled(!netplay_report_ready(report_slot, S().report_message_ref));
    if (ImGui::Button(launcher_i18n_text("Send Report"), ImVec2(150.0f, 0.0f))) {
        netplay_send_report(m);
        if (!S().report_prompt) ImGui::CloseCurrentPopup();
    }
    ImGui::EndDisabled();
    ImGui::EndPopup();
}
