#include "launcher/netplay_screens/lobby_footer.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/lobby_dialogs.h"
#include "launcher/netplay_screens/lobby_settings.h"
#include "launcher/netplay_screens/lobby_snapshot.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/netplay_screens/netplay_widgets.h"
#include "launcher/settings_pages/settings_rows.h"
#include "launcher/window/launcher_theme.h"

namespace {

enum {
    NP_SLOT_LEAVE_LOBBY = 15,
    NP_SLOT_MATCH_READY = 23,
    NP_SLOT_START_MATCH = 24,
    NP_SLOT_LAUNCH_PENDING = 25,
    NP_SLOT_SET_INPUT_DELAY = 33,
    NP_SLOT_SET_ROLLBACK = 40,
    NP_SLOT_SET_INPUT_PREDICTION = 42,
    NP_SLOT_MISSING_MOD_COUNT = 59,
};

using netplay_table::slot;
using netplay_table::user;

void status(const char* text) { std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "%s", text); }

// The largest measured latency of the members other than this player.
int largest_peer_latency(const ZorvLauncherCNetplayCallbacks* t) {
    const auto count = slot<int (*)(void*)>(t, NP_SLOT_MEMBER_COUNT);
    const auto get = slot<int (*)(void*, int, ZorvLauncherCNetplayMember*)>(t, NP_SLOT_MEMBER_GET);
    if (count == nullptr || get == nullptr) return 0;
    int largest = 0;
    const int n = count(user(t));
    for (int i = 0; i < n; ++i) {
        ZorvLauncherCNetplayMember member;
        std::memset(&member, 0, sizeof member);
        if (get(user(t), i, &member) == 0 || member.local != 0) continue;
        largest = std::max(largest, member.latency_ms);
    }
    return largest;
}

void leave_button(LauncherModel* m, const ZorvLauncherCNetplayCallbacks* t) {
    NetplayScreenState& st = g_netplay_screen;
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.72f, 0.2f, 0.24f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.84f, 0.28f, 0.32f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.58f, 0.14f, 0.18f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
    const bool pressed = ImGui::Button(launcher_i18n_text("Leave Lobby"), ImVec2(150.0f, 46.0f));
    ImGui::PopStyleColor(4);
    if (!pressed) return;
    lobby_image_later_clear();
    st.lobby_settings_open = false;
    st.lobby_mods_open = false;
    st.lan_lobby = false;
    st.status[0] = '\0';
    st.room_size_cache = 0;
    if (const auto leave = slot<void (*)(void*)>(t, NP_SLOT_LEAVE_LOBBY)) leave(user(t));
    launcher_model_set_view(m, 3);
    st.list_requested = false;
    lobby_settings_repull();
}

void play_side(LauncherModel* m, const LauncherTheme* th, const LobbySnapshot& s, float y, float right) {
    const float x = right - 210.0f;
    if (s.local_host != 0) {
        const char* blocker = lobby_play_blocker(s);
        ImGui::SetCursorPos(ImVec2(x, y));
        if (neon_cta("##lobby_play", launcher_i18n_text("PLAY"), ImVec2(210.0f, 46.0f), blocker == nullptr, true)) {
            lobby_host_play(m);
        }
        if (blocker != nullptr && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            ImGui::SetTooltip("%s", launcher_i18n_text(blocker));
        }
        return;
    }
    if (s.cannot_launch != 0) {
        const char* noun = m->game->media_noun != nullptr && m->game->media_noun[0] != '\0' ? m->game->media_noun : "ROM";
        char label[96];
        std::snprintf(label, sizeof label, "%s %s\xE2\x80\xA6", launcher_i18n_text("Select"), noun);
        ImGui::SetCursorPos(ImVec2(x, y));
        if (neon_cta("##lobby_select_rom", label, ImVec2(210.0f, 46.0f), true, false)) lobby_pick_game_rom(m);
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s", launcher_i18n_text("The match cannot start until you select your copy of the game."));
        }
        return;
    }
    const char* waiting = launcher_i18n_text("Waiting for the host to start\xE2\x80\xA6");
    const ImVec2 size = ImGui::CalcTextSize(waiting);
    ImGui::SetCursorPos(ImVec2(std::min(x, right - size.x), y + (46.0f - size.y) / 2.0f));
    ImGui::TextColored(ImVec4(th->text_muted.r, th->text_muted.g, th->text_muted.b, th->text_muted.a), "%s", waiting);
}

}  // namespace

const char* lobby_play_blocker(const LobbySnapshot& s) {
    int members = 0;
    for (const uint8_t present : s.player_present) members += present != 0 ? 1 : 0;
    for (const uint8_t present : s.spectator_present) members += present != 0 ? 1 : 0;
    if (members < 2) return "Waiting for another player to join";
    if (s.cannot_launch != 0) return "Select your copy of the game first";
    if (s.local_missing_count > 0) return "Select the files this lobby's mods need first";
    if (s.blocking_count > 0) return "Waiting for every player to be ready (their copy of the game, or this lobby's mods)";
    if (s.file_needing_count > 0) return "Waiting for every player to select the files this lobby's mods need";
    return nullptr;
}

int lobby_auto_input_delay(int ms, bool rollback) {
    if (rollback) {
        return ms < 50 ? 4 : ms < 80 ? 5 : ms < 120 ? 7 : ms < 160 ? 8 : ms < 200 ? 9 : 10;
    }
    if (ms <= 0) return 4;
    const int frames = (ms + 32) / 33;
    return frames >= 17 ? 20 : frames + 3;
}

void lobby_host_play(LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr) return;
    NetplayScreenState& st = g_netplay_screen;
    if (const auto set_rollback = slot<void (*)(void*, int)>(t, NP_SLOT_SET_ROLLBACK)) {
        set_rollback(user(t), st.rollback ? 1 : 0);
    }
    int delay = st.input_delay;
    if (!st.manual_delay) {
        delay = lobby_auto_input_delay(largest_peer_latency(t), st.rollback);
        st.input_delay = delay;
        if (const auto set = slot<void (*)(void*, int)>(t, NP_SLOT_SET_INPUT_DELAY)) set(user(t), delay);
    }
    if (st.rollback && !st.manual_prediction) {
        st.input_prediction = std::clamp(delay + 4, 6, 16);
        if (const auto set = slot<void (*)(void*, int)>(t, NP_SLOT_SET_INPUT_PREDICTION)) set(user(t), st.input_prediction);
    }
    if (const auto ready = slot<void (*)(void*, int)>(t, NP_SLOT_MATCH_READY)) {
        const auto missing = slot<int (*)(void*)>(t, NP_SLOT_MISSING_MOD_COUNT);
        ready(user(t), missing != nullptr && missing(user(t)) != 0 ? 0 : 1);
    }
    const auto start = slot<int (*)(void*, const ZorvLauncherCSettings*)>(t, NP_SLOT_START_MATCH);
    if (start == nullptr || start(user(t), &m->settings) != 0) {
        status("Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    status("");
    const auto pending = slot<int (*)(void*)>(t, NP_SLOT_LAUNCH_PENDING);
    if (pending != nullptr && pending(user(t)) != 0) {
        np_try_launch(m);
    } else {
        status("Starting match\xE2\x80\xA6");
    }
}

void draw_lobby_footer(LauncherModel* m, const LauncherTheme* th, float x, float y, float right) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || th == nullptr) return;
    auto snapshot = std::make_unique<LobbySnapshot>();
    np_lobby_snapshot(m, t, snapshot.get());
    const bool host = snapshot->local_host != 0;
    ImGui::SetCursorPos(ImVec2(x, y));
    leave_button(m, t);
    if (m->view != 7) return;
    ImGui::SetCursorPos(ImVec2(x + 160.0f, y));
    if (ImGui::Button(launcher_i18n_text(host ? "Settings" : "Room Info"), ImVec2(130.0f, 46.0f))) {
        lobby_settings_repull();
        g_netplay_screen.lobby_settings_open = true;
    }
    settings_item_tooltip(launcher_i18n_text(host ? "Room address, match settings, and the mod plan"
                                                  : "Room address and the settings the host chose"),
                          true);
    if (m->game->mod_provider != nullptr) {
        ImGui::SetCursorPos(ImVec2(x + 300.0f, y));
        if (ImGui::Button(launcher_i18n_text(host ? "Mods" : "View Mods"), ImVec2(130.0f, 46.0f))) {
            g_netplay_screen.lobby_mods_open = true;
        }
        if (ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s", launcher_i18n_text(host ? "Pick the mods everyone in this lobby will run"
                                                            : "See the mods the host has enabled for this lobby"));
        }
    }
    play_side(m, th, *snapshot, y, right);
}
