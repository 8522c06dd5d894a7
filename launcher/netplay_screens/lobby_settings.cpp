#include "launcher/netplay_screens/lobby_settings.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/netplay_screens/netplay_widgets.h"
#include "launcher/settings_pages/settings_rows.h"
#include "launcher/window/launcher_theme.h"

namespace {

enum {
    NP_SLOT_PUBLIC_ADDRESS = 12,
    NP_SLOT_INPUT_DELAY = 32,
    NP_SLOT_SET_INPUT_DELAY = 33,
    NP_SLOT_ROLLBACK_ENABLED = 39,
    NP_SLOT_INPUT_PREDICTION = 41,
    NP_SLOT_SET_INPUT_PREDICTION = 42,
    NP_SLOT_MULTITAP_ANALOG = 43,
    NP_SLOT_SET_MULTITAP_ANALOG = 44,
    NP_SLOT_CONNECTION_TYPE_COUNT = 112,
    NP_SLOT_CONNECTION_TYPE_GET = 113,
    NP_SLOT_CONNECTION_TYPE = 114,
    NP_SLOT_SET_CONNECTION_TYPE = 115,
    NP_SLOT_RELAY_INFO = 121,
};

const char kPortHelp[] =
    "Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, forward the Port "
    "shown above (UDP) from the Public IP Address to this PC's LAN IP Address.\n2. Remote friends Join Direct with "
    "your Public IP and that Port.\n3. Players on your local network can keep using the LAN IP Address.\n\nRouter "
    "menus differ (Port Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.";
const char kDelayToggleHelp[] =
    "Off (default): at match start the host sets input delay from the highest peer latency in the lobby.\n\nOn: use "
    "the frame value to the right for every player.";
const char kDelayHelp[] =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer RTT "
    "(\u00a759/\u00a760 WAN-aware):\n  0\u201350 ms \u2192 4, 50\u201380 \u2192 5, 80\u2013120 \u2192 7,\n  "
    "120\u2013160 \u2192 8, 160\u2013200 \u2192 9, 200+ \u2192 10.\nForced TURN floors at 6 (lobby RTT "
    "underestimates the relay path).\n\nWith delay-sync (Disable Rollback on), auto D covers one-way RTT at 60 Hz "
    "plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min 3, max 20)\n\nToo low stalls when packets "
    "arrive late. Too high adds input lag for everyone.";
const char kPredictionToggleHelp[] =
    "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the frame value to "
    "the right.\n\nLocked when Disable Rollback is on (delay-sync).";
const char kPredictionHelp[] =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
    "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
    "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the buffer "
    "refills; sustained freezes raise delay.";
const char kMultitapHelp[] =
    "Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). Off = "
    "faithful digital taps. Peers apply the host setting at launch.";

bool s_pulled = false;

using netplay_table::slot;
using netplay_table::user;

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void delayed_tip(const char* text) { settings_item_tooltip(text, true, 360.0f); }

void help_button(const char* id, const char* text) {
    const float side = ImGui::GetFrameHeight();
    ImGui::Button(id, ImVec2(side, side));
    delayed_tip(text);
}

void lan_rows(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t) {
    NetplayScreenState& st = g_netplay_screen;
    char ip[64];
    char port[16];
    lobby_split_address(st.lan_lobby_address, ip, sizeof ip, port, sizeof port);
    if (!st.public_ip_fetched) {
        st.public_ip_fetched = true;
        st.public_ip[0] = '\0';
        const auto fetch = slot<int (*)(void*, char*, int)>(t, NP_SLOT_PUBLIC_ADDRESS);
        if (m->game->netplay_enabled == 0 || fetch == nullptr || fetch(user(t), st.public_ip, sizeof st.public_ip) == 0 ||
            st.public_ip[0] == '\0') {
            std::snprintf(st.public_ip, sizeof st.public_ip, "Unavailable");
        }
        st.public_ip[sizeof st.public_ip - 1] = '\0';
    }
    const float width = ImGui::GetContentRegionAvail().x;
    const float left = ImGui::GetCursorPosX();
    ImGui::TextColored(vec(th->text_muted), "LAN IP Address");
    ImGui::SameLine(left + width - 96.0f);
    ImGui::TextColored(vec(th->text_muted), "Port");
    ImGui::SetNextItemWidth(width - 104.0f);
    np_copyable_readonly_input("##lobby_ip", ip, sizeof ip, th);
    ImGui::SameLine(0.0f, 8.0f);
    ImGui::SetNextItemWidth(96.0f);
    np_copyable_readonly_input("##lobby_port", port, sizeof port, th);
    ImGui::Spacing();
    ImGui::TextColored(vec(th->text_muted), "Public IP Address");
    ImGui::SetNextItemWidth(width - ImGui::GetFrameHeight() - 8.0f);
    np_copyable_readonly_input("##lobby_public_ip", st.public_ip, sizeof st.public_ip, th);
    ImGui::SameLine(0.0f, 8.0f);
    help_button("?", kPortHelp);
}

void online_rows(const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t) {
    NetplayScreenState& st = g_netplay_screen;
    char server[256] = {};
    const auto name = slot<const char* (*)(void*)>(t, NP_SLOT_LOBBY_SERVER_NAME);
    const char* named = name != nullptr ? name(user(t)) : nullptr;
    copy_str(server, sizeof server,
             named != nullptr && named[0] != '\0' ? named : st.lobby_url[0] != '\0' ? st.lobby_url : "lobby server");
    ImGui::TextColored(vec(th->text_muted), "Lobby Server");
    ImGui::SetNextItemWidth(-1.0f);
    np_copyable_readonly_input("##lobby_server", server, sizeof server, th);
    const auto relay = slot<int (*)(void*, char*, int)>(t, NP_SLOT_RELAY_INFO);
    st.relay[0] = '\0';
    if (relay != nullptr && relay(user(t), st.relay, sizeof st.relay) != 0) {
        st.relay[sizeof st.relay - 1] = '\0';
        if (st.relay[0] != '\0') {
            ImGui::Spacing();
            ImGui::TextColored(vec(th->text_muted), "Match Relay");
            ImGui::TextWrapped("%s", st.relay);
        }
    }
}

void pull(const ZorvLauncherCNetplayCallbacks* t) {
    NetplayScreenState& st = g_netplay_screen;
    if (const auto delay = slot<int (*)(void*)>(t, NP_SLOT_INPUT_DELAY)) st.input_delay = delay(user(t));
    st.input_delay = std::clamp(st.input_delay, 2, 20);
    if (const auto prediction = slot<int (*)(void*)>(t, NP_SLOT_INPUT_PREDICTION)) {
        st.input_prediction = prediction(user(t));
    }
    st.input_prediction = std::clamp(st.input_prediction, 2, 16);
    if (const auto rollback = slot<int (*)(void*)>(t, NP_SLOT_ROLLBACK_ENABLED)) st.rollback = rollback(user(t)) != 0;
}

void connection_type(const ZorvLauncherCNetplayCallbacks* t) {
    const auto count = slot<int (*)(void*)>(t, NP_SLOT_CONNECTION_TYPE_COUNT);
    const auto get = slot<const char* (*)(void*, int, int32_t*)>(t, NP_SLOT_CONNECTION_TYPE_GET);
    const auto current = slot<int32_t (*)(void*)>(t, NP_SLOT_CONNECTION_TYPE);
    if (count == nullptr || get == nullptr || current == nullptr) return;
    const int n = count(user(t));
    if (n < 1) return;
    const int32_t now = current(user(t));
    char preview[128];
    std::snprintf(preview, sizeof preview, "Unsupported connection type");
    for (int i = 0; i < n; ++i) {
        int32_t id = 0;
        const char* label = get(user(t), i, &id);
        if (label != nullptr && id == now) std::snprintf(preview, sizeof preview, "%s", label);
    }
    if (!ImGui::BeginCombo("Connection type", preview)) return;
    const auto set = slot<void (*)(void*, int32_t)>(t, NP_SLOT_SET_CONNECTION_TYPE);
    for (int i = 0; i < n; ++i) {
        int32_t id = 0;
        const char* label = get(user(t), i, &id);
        if (label == nullptr) continue;
        ImGui::PushID(i);
        if (ImGui::Selectable(label, id == now) && set != nullptr) set(user(t), id);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// An integer field that clamps and hands every edit to `set`, and once more when it is left after one.
void frames_field(const char* id, int* value, int low, int high, const ZorvLauncherCNetplayCallbacks* t, int set_slot) {
    const auto set = slot<void (*)(void*, int)>(t, set_slot);
    ImGui::SetNextItemWidth(140.0f);
    if (ImGui::InputInt(id, value, 1)) {
        *value = std::clamp(*value, low, high);
        if (set != nullptr) set(user(t), *value);
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        *value = std::clamp(*value, low, high);
        if (set != nullptr) set(user(t), *value);
    }
}

void match_settings(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t, bool host) {
    NetplayScreenState& st = g_netplay_screen;
    ImGui::Dummy(ImVec2(0.0f, 14.0f));
    ImGui::TextColored(vec(th->highlight), "MATCH SETTINGS");
    if (!host) {
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::TextColored(vec(th->text_muted), " (set by the host)");
    }
    if (!host || !s_pulled) {
        pull(t);
        if (host) s_pulled = true;
    }
    ImGui::BeginDisabled(!host);
    connection_type(t);
    ImGui::TextUnformatted("Manual Input Delay");
    ImGui::SameLine();
    ImGui::TextColored(vec(th->text_muted), "(frames)");
    ImGui::Checkbox("##manual_input_delay", &st.manual_delay);
    delayed_tip(kDelayToggleHelp);
    ImGui::SameLine();
    ImGui::BeginDisabled(!st.manual_delay);
    frames_field("##lobby_input_delay", &st.input_delay, 2, 20, t, NP_SLOT_SET_INPUT_DELAY);
    ImGui::EndDisabled();
    ImGui::SameLine();
    help_button("?##input_delay_help", kDelayHelp);
    ImGui::Spacing();
    ImGui::BeginDisabled(!st.rollback);
    ImGui::TextUnformatted("Manual Input Prediction");
    ImGui::SameLine();
    ImGui::TextColored(vec(th->text_muted), "(frames)");
    ImGui::Checkbox("##manual_input_prediction", &st.manual_prediction);
    delayed_tip(kPredictionToggleHelp);
    ImGui::SameLine();
    ImGui::BeginDisabled(!st.manual_prediction);
    frames_field("##lobby_input_prediction", &st.input_prediction, 2, 16, t, NP_SLOT_SET_INPUT_PREDICTION);
    ImGui::EndDisabled();
    ImGui::SameLine();
    help_button("?##input_prediction_help", kPredictionHelp);
    ImGui::EndDisabled();
    ImGui::Spacing();
    if (launcher_model_multitap_analog_available(m) != 0) {
        const auto shown = slot<int (*)(void*)>(t, NP_SLOT_MULTITAP_ANALOG);
        bool on = shown != nullptr ? shown(user(t)) != 0 : m->settings.multitap_analog != 0;
        if (ImGui::Checkbox("Multitap analog (hack)", &on)) {
            m->settings.multitap_analog = on ? 1 : 0;
            if (const auto set = slot<void (*)(void*, int)>(t, NP_SLOT_SET_MULTITAP_ANALOG)) set(user(t), on ? 1 : 0);
        }
        delayed_tip(kMultitapHelp);
        ImGui::Spacing();
    }
    ImGui::EndDisabled();
}

}  // namespace

void lobby_split_address(const char* address, char* ip, size_t ip_size, char* port, size_t port_size) {
    std::snprintf(ip, ip_size, "%s", address != nullptr ? address : "");
    std::snprintf(port, port_size, "7777");
    char* colon = std::strrchr(ip, ':');
    if (ip[0] == '\0' || colon == nullptr) return;
    std::snprintf(port, port_size, "%s", colon + 1);
    *colon = '\0';
}

void lobby_settings_repull(void) { s_pulled = false; }

void lobby_settings_dialog(LauncherModel* m, const LauncherTheme* th, const ZorvLauncherCNetplayCallbacks* t,
                           bool host) {
    NetplayScreenState& st = g_netplay_screen;
    if (st.lobby_settings_open && !ImGui::IsPopupOpen("Lobby Settings")) ImGui::OpenPopup("Lobby Settings");
    ImGui::SetNextWindowSize(ImVec2(520.0f, 0.0f));
    if (!ImGui::BeginPopupModal("Lobby Settings", &st.lobby_settings_open, ImGuiWindowFlags_AlwaysAutoResize)) return;
    ImGui::TextColored(vec(th->highlight), "ROOM");
    ImGui::Spacing();
    if (st.lan_lobby) {
        lan_rows(m, th, t);
    } else {
        online_rows(th, t);
    }
    match_settings(m, th, t, host);
    ImGui::Spacing();
    if (ImGui::Button(launcher_i18n_text("Close"), ImVec2(120.0f, 0.0f))) {
        st.lobby_settings_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
