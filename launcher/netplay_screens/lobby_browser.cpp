// The lobby browser (view 3) over the netplay table: the lobbies of the chosen mode with their join
// buttons, the players online and the server chat.
#include "launcher/netplay_screens/lobby_browser.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/emoji/emoji_display.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/moderation/moderation_list.h"
#include "launcher/netplay_screens/chat_panel.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/setup/prep_job.h"
#include "launcher/window/launcher_theme.h"

namespace {

enum { NP_SLOT_POLL = 5, NP_SLOT_MATCH_LAUNCH_READY = 25 };

constexpr size_t kBlockedListSize = 0x2900;

struct BrowserProcess {
    bool settings_loaded = false;
    bool blocked_pushed = false;
    char last_blocked[kBlockedListSize] = {};
};
BrowserProcess s_process;

using netplay_table::slot;
using netplay_table::user;
using netplay_table::ask;

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void muted(const LauncherTheme* th, const char* text) { ImGui::TextColored(vec(th->text_muted), "%s", text); }

const char* account_name(const ZorvLauncherCNetplayCallbacks* t) {
    if (ask(t, NP_SLOT_SIGN_IN_STATE, 0) != 2) return "";
    const auto name = slot<const char* (*)(void*)>(t, NP_SLOT_SIGNED_IN_NAME);
    const char* text = name != nullptr ? name(user(t)) : nullptr;
    return text != nullptr ? text : "";
}

void first_frame_of_process(LauncherModel* m, const ZorvLauncherCNetplayCallbacks* t) {
    if (s_process.settings_loaded) return;
    s_process.settings_loaded = true;
    netplay_read_network_settings(m);
    NetplayScreenState& st = g_netplay_screen;
    if (const auto set_url = slot<void (*)(void*, const char*)>(t, NP_SLOT_SET_LOBBY_SERVER);
        set_url != nullptr && st.lobby_url[0] != '\0') {
        set_url(user(t), st.lobby_url);
    }
    for (const int n : {NP_SLOT_NETWORK_LOADED_B, NP_SLOT_NETWORK_LOADED_A}) {
        if (const auto loaded = slot<void (*)(void*, int)>(t, n)) loaded(user(t), 1);
    }
    np_refresh_host_ip(m);
}

void follow_status(const ZorvLauncherCNetplayCallbacks* t) {
    NetplayScreenState& st = g_netplay_screen;
    const bool connecting_text = std::strncmp(st.status, "Connecting", 10) == 0;
    if (!connecting_text) return;
    if (ask(t, NP_SLOT_IS_CONNECTED, 0) != 0) {
        st.status[0] = '\0';
    } else if (ask(t, NP_SLOT_IS_CONNECTING, 0) == 0 && st.list_requested) {
        std::snprintf(st.status, sizeof st.status, "%s", "Could not reach lobby server.");
    }
}

void push_blocked(const ZorvLauncherCNetplayCallbacks* t) {
    const auto set = slot<void (*)(void*, const char*)>(t, NP_SLOT_SET_BLOCKED);
    if (set == nullptr || ask(t, NP_SLOT_IS_CONNECTED, 0) == 0) return;
    static char list[kBlockedListSize];
    zorv_moderation_blocked_list(list, sizeof list);
    if (s_process.blocked_pushed && std::strcmp(list, s_process.last_blocked) == 0) return;
    set(user(t), list);
    std::memcpy(s_process.last_blocked, list, sizeof list);
    s_process.blocked_pushed = true;
}

void lobby_row(LauncherModel* m, const LauncherTheme* th, int index, const ZorvLauncherCNetplayLobby& lobby) {
    NetplayScreenState& st = g_netplay_screen;
    ImGui::PushID(index);
    ImGui::TableNextRow(ImGuiTableRowFlags_None, 32.0f);
    ImGui::TableSetColumnIndex(0);
    const float top = ImGui::GetCursorPosY();
    if (ImGui::Selectable("##lobby_row", st.selected_lobby == index,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                              ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(0.0f, 32.0f))) {
        st.selected_lobby = index;
        st.status[0] = '\0';
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) np_join_selected(m);
    }
    const float text_y = top + (32.0f - ImGui::GetTextLineHeight()) * 0.5f;
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::SetCursorPosY(text_y);
    np_draw_country_flag(th, lobby.country);
    const char* tags = lobby.link_kind == 1 && lobby.password_required != 0 ? "  [DEV-Odad] [locked]"
                       : lobby.link_kind == 1                                ? "  [DEV-Odad]"
                       : lobby.password_required != 0                        ? "  [locked]"
                                                                             : "";
    ImGui::Text("%s%s", lobby.name[0] != '\0' ? lobby.name : "Unnamed lobby", tags);
    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(text_y);
    ImGui::Text("%d/%d", lobby.players, lobby.room_size);
    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(text_y);
    if (lobby.spectators_allowed != 0 && lobby.spectator_capacity >= 1) {
        ImGui::Text("%d/%d", lobby.spectators, lobby.spectator_capacity);
    } else {
        muted(th, "No");
    }
    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(text_y);
    if (lobby.latency_ms < 0) {
        muted(th, "\xE2\x80\x94");
    } else if (lobby.latency_estimated != 0) {
        ImGui::TextColored(vec(th->text_muted), "~%d ms", lobby.latency_ms);
    } else {
        ImGui::Text("%d ms", lobby.latency_ms);
    }
    ImGui::TableSetColumnIndex(4);
    ImGui::SetCursorPosY(top + 4.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (ImGui::GetContentRegionAvail().x - 64.0f) * 0.5f));
    ImGui::BeginDisabled(launcher_model_netplay_disc_ok(m) == 0);
    if (ImGui::Button(launcher_i18n_text("Join"), ImVec2(64.0f, 24.0f))) {
        st.selected_lobby = index;
        np_join_selected(m);
    }
    ImGui::EndDisabled();
    ImGui::PopID();
}

void lobbies(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t, ImVec2 size) {
    NetplayScreenState& st = g_netplay_screen;
    ImGui::BeginChild("netplay_lobbies", size);
    ImGui::TextColored(vec(th->accent), "%s", launcher_i18n_text("LOBBIES"));
    if (st.status[0] != '\0') ImGui::TextColored(vec(th->warn), "%s", st.status);
    ImGui::Spacing();
    push_blocked(t);
    if (const auto filter = slot<void (*)(void*, int)>(t, NP_SLOT_LAN_DISCOVERY)) filter(user(t), st.mode == 2 ? 2 : 1);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14.0f, 3.0f));
    if (ImGui::BeginTable("netplay_lobby_table", 5,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn(launcher_i18n_text("Lobby"), ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn(launcher_i18n_text("Players"), ImGuiTableColumnFlags_WidthFixed, 64.0f);
        ImGui::TableSetupColumn(launcher_i18n_text("Spectators"), ImGuiTableColumnFlags_WidthFixed, 82.0f);
        ImGui::TableSetupColumn(launcher_i18n_text("Latency"), ImGuiTableColumnFlags_WidthFixed, 64.0f);
        ImGui::TableSetupColumn(launcher_i18n_text("Join"), ImGuiTableColumnFlags_WidthFixed, 80.0f);
        ImGui::TableHeadersRow();
        const int count = ask(t, NP_SLOT_LOBBY_COUNT, 0);
        const auto get = slot<int (*)(void*, int, ZorvLauncherCNetplayLobby*)>(t, NP_SLOT_LOBBY_GET);
        int shown = 0;
        for (int i = 0; i < count && get != nullptr; ++i) {
            ZorvLauncherCNetplayLobby lobby;
            std::memset(&lobby, 0, sizeof lobby);
            if (get(user(t), i, &lobby) == 0) continue;
            lobby.id[sizeof lobby.id - 1] = lobby.name[sizeof lobby.name - 1] = lobby.country[sizeof lobby.country - 1] = '\0';
            lobby_row(m, th, i, lobby);
            ++shown;
        }
        if (shown == 0) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, 32.0f);
            ImGui::TableSetColumnIndex(0);
            muted(th, launcher_i18n_text("No lobbies yet - host one."));
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

void players_online(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t, float height) {
    ImGui::BeginChild("netplay_online", ImVec2(300.0f, height));
    ImGui::TextColored(vec(th->accent), "%s", launcher_i18n_text("PLAYERS ONLINE"));
    const int count = ask(t, NP_SLOT_ONLINE_COUNT, 0);
    ImGui::SameLine();
    ImGui::TextColored(vec(th->text_muted), "%d", count);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text("Players on the lobby server for this game."));
    ImGui::Spacing();
    const auto get = slot<int (*)(void*, int, ZorvLauncherCNetplayOnlinePlayer*)>(t, NP_SLOT_ONLINE_GET);
    bool others = false;
    for (int i = 0; i < count && get != nullptr && !others; ++i) {
        ZorvLauncherCNetplayOnlinePlayer p;
        std::memset(&p, 0, sizeof p);
        others = get(user(t), i, &p) != 0 && p.is_self == 0;
    }
    if (!others) {
        muted(th, launcher_i18n_text("Nobody else is online for this game."));
    } else {
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8.0f, 3.0f));
        if (ImGui::BeginTable("netplay_online_table", 2)) {
            ImGui::TableSetupColumn(launcher_i18n_text("Player"), ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn(launcher_i18n_text("Where"), ImGuiTableColumnFlags_WidthFixed, 72.0f);
            for (int i = 0; i < count; ++i) {
                ZorvLauncherCNetplayOnlinePlayer p;
                std::memset(&p, 0, sizeof p);
                if (get(user(t), i, &p) == 0) continue;
                p.name[sizeof p.name - 1] = p.account_id[sizeof p.account_id - 1] = '\0';
                p.country[sizeof p.country - 1] = p.lobby_name[sizeof p.lobby_name - 1] = '\0';
                if (p.is_self == 0 && zorv_moderation_is_blocked(p.account_id) != 0) continue;
                ImGui::PushID(i);
                ImGui::TableNextRow(ImGuiTableRowFlags_None, 26.0f);
                ImGui::TableSetColumnIndex(0);
                np_draw_country_flag(th, p.country);
                char shown[128];
                emoji_display(p.name[0] != '\0' ? p.name : "Player", shown, sizeof shown);
                if (p.is_self != 0) {
                    ImGui::TextColored(vec(th->accent), "%s", shown);
                    ImGui::SameLine();
                    muted(th, launcher_i18n_text("(you)"));
                } else {
                    ImGui::TextUnformatted(shown);
                    np_player_menu(m, th, p.account_id, p.name, nullptr);
                    if (zorv_moderation_is_ignored(p.account_id) != 0) {
                        ImGui::SameLine();
                        muted(th, launcher_i18n_text("(ignored)"));
                    }
                }
                ImGui::TableSetColumnIndex(1);
                if (p.hosting != 0 || p.in_lobby != 0) {
                    if (p.hosting != 0) {
                        ImGui::TextColored(vec(th->good), "%s", launcher_i18n_text("Hosting"));
                    } else {
                        ImGui::TextColored(vec(th->text), "%s", launcher_i18n_text("In lobby"));
                    }
                    if (ImGui::IsItemHovered() && p.lobby_name[0] != '\0') ImGui::SetTooltip("%s", p.lobby_name);
                } else {
                    muted(th, launcher_i18n_text("Browsing"));
                }
                ImGui::PopID();
            }
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    ImGui::EndChild();
}

void server_chat(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t) {
    static char input[256];
    static uint32_t serial = 0;
    static bool refocus = false;
    const ChatPanelIo io{user(t), slot<int32_t (*)(void*, const char*)>(t, NP_SLOT_SERVER_CHAT_SEND),
                         slot<int32_t (*)(void*)>(t, NP_SLOT_SERVER_CHAT_COUNT),
                         slot<int32_t (*)(void*, int32_t, ZorvLauncherCNetplayChatLine*)>(t, NP_SLOT_SERVER_CHAT_GET)};
    ImGui::BeginChild("netplay_server_chat", ImVec2(0.0f, 230.0f));
    draw_chat_panel(m, th, io, "server_chat", launcher_i18n_text("SERVER CHAT"),
                    launcher_i18n_text("Everyone online for this game sees this \xE2\x80\x94 no history, only what is "
                                       "said while you are here."),
                    launcher_i18n_text("Message everyone playing this game\xE2\x80\xA6"),
                    launcher_i18n_text("Server chat is not available right now."), input, &serial, &refocus);
    ImGui::EndChild();
}

}  // namespace

void lobby_browser_reset_process(void) {
    s_process.settings_loaded = s_process.blocked_pushed = false;
    s_process.last_blocked[0] = '\0';
}

void draw_lobby_browser(LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || th == nullptr) return;
    NetplayScreenState& st = g_netplay_screen;
    if (st.mode == 2 && ask(t, NP_SLOT_SIGN_IN_STATE, 0) != 2) {
        launcher_model_set_view(m, 9);
        return;
    }
    np_view_size_combo(m);
    first_frame_of_process(m, t);
    if (account_name(t)[0] == '\0' && m->settings.netplay_nickname[0] == '\0' && !st.player_name_prompt &&
        !st.name_prompt_offered) {
        st.name_prompt_offered = true;
        st.name_edit[0] = st.name_error[0] = '\0';
        st.player_name_prompt = true;
    }
    if (!st.list_requested) np_refresh_lobby_list(m);
    if (const auto poll = slot<void (*)(void*)>(t, NP_SLOT_POLL)) poll(user(t));
    np_ingest_last_error(m, t);
    if (ask(t, NP_SLOT_MATCH_LAUNCH_READY, 0) != 0) np_try_launch(m);
    follow_status(t);

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const bool online = st.mode == 2;
    const bool roster = online && slot<void*>(t, NP_SLOT_ONLINE_COUNT) != nullptr &&
                        slot<void*>(t, NP_SLOT_ONLINE_GET) != nullptr && avail.x >= 880.0f;
    const bool chat = online && slot<void*>(t, NP_SLOT_SERVER_CHAT_SEND) != nullptr &&
                      slot<void*>(t, NP_SLOT_SERVER_CHAT_COUNT) != nullptr &&
                      slot<void*>(t, NP_SLOT_SERVER_CHAT_GET) != nullptr && ask(t, NP_SLOT_IS_CONNECTED, 0) != 0;
    const float gap = std::max(2.0f * ImGui::GetStyle().ItemSpacing.y, 10.0f);
    const float height = chat ? std::max(avail.y - 230.0f - gap - 2.0f, 120.0f) : avail.y;
    lobbies(m, th, t, ImVec2(roster ? avail.x - 300.0f - 20.0f : avail.x, height));
    if (roster) {
        ImGui::SameLine(0.0f, 20.0f);
        players_online(m, th, t, height);
    }
    if (chat) {
        ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, 10.0f - ImGui::GetStyle().ItemSpacing.y)));
        server_chat(m, th, t);
    }
}
