// The how-to-play choice (view 8) and the sign-in page (view 9). Without a netplay table view 8
// shows online play as unavailable and view 9's sign-in button calls nothing; with one, online play
// follows the table's sign-in.
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "launcher/model/launcher_i18n.h"
#include "launcher/emoji/emoji_display.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/network_settings.h"
#include "launcher/window/launcher_theme.h"

NetplayScreenState g_netplay_screen;

namespace {

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

enum { NP_SLOT_POLL = 5 };

// When the saved sign-in check (view 8) and the wait for the browser (view 9) began; 0 when not running.
double s_check_started = 0.0;
double s_wait_started = 0.0;

using netplay_table::slot;
using netplay_table::user;
using netplay_table::ask;

const char* text_of(const ZorvLauncherCNetplayCallbacks* t, int n) {
    const auto f = slot<const char* (*)(void*)>(t, n);
    const char* text = f != nullptr ? f(user(t)) : nullptr;
    return text != nullptr ? text : "";
}

void poll(const ZorvLauncherCNetplayCallbacks* t) {
    if (const auto f = slot<void (*)(void*)>(t, NP_SLOT_POLL)) f(user(t));
}

bool sign_in_supported(const ZorvLauncherCNetplayCallbacks* t) {
    return slot<void*>(t, NP_SLOT_SIGN_IN_OFFERED) != nullptr && slot<void*>(t, NP_SLOT_START_SIGN_IN) != nullptr &&
           slot<void*>(t, NP_SLOT_SIGN_IN_STATE) != nullptr && ask(t, NP_SLOT_SIGN_IN_OFFERED, 0) != 0;
}

void go_online(LauncherModel* m) {
    g_netplay_screen.mode = 2;
    std::snprintf(g_netplay_screen.status, sizeof g_netplay_screen.status, "%s", "Connecting to lobby server\xE2\x80\xA6");
    launcher_model_set_view(m, 3);
}

void wrapped_at(const ZuzColor& c, float width, const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextColored(vec(c), "%s", text);
    ImGui::PopTextWrapPos();
}

}  // namespace

void netplay_read_network_settings(const LauncherModel* m) {
    NetplayScreenState& st = g_netplay_screen;
    LauncherNetplayNetwork network;
    copy_str(network.lobby_url, sizeof network.lobby_url, st.lobby_url);
    copy_str(network.shown_ip, sizeof network.shown_ip, st.host_ip);
    copy_str(network.preferred_ip, sizeof network.preferred_ip, st.preferred_ip);
    copy_str(network.port, sizeof network.port, st.port);
    if (np_network_settings_read(launcher_model_user_dir(m), &network) == 0) return;
    std::snprintf(st.lobby_url, sizeof st.lobby_url, "%s", network.lobby_url);
    std::snprintf(st.host_ip, sizeof st.host_ip, "%s", network.shown_ip);
    std::snprintf(st.preferred_ip, sizeof st.preferred_ip, "%s", network.preferred_ip);
    std::snprintf(st.port, sizeof st.port, "%s", network.port);
}

void np_view_size_combo(LauncherModel* m) {
    if (m == nullptr || m->game == nullptr || m->game->netplay_enabled == 0) return;
    const int count = m->game->netplay_option_count;
    if (count < 2 || m->game->netplay_options == nullptr) return;
    ImGui::SetNextItemWidth(200.0f);
    int& chosen = m->settings.netplay_option;
    const char* preview = chosen >= 0 && chosen < count ? m->game->netplay_options[chosen] : "";
    if (ImGui::BeginCombo("Your display##netplay_view", preview)) {
        for (int i = 0; i < count; ++i) {
            if (ImGui::Selectable(m->game->netplay_options[i], i == chosen)) chosen = i;
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Only changes your view. Other players can use a different size.");
    ImGui::Spacing();
}

bool netplay_table_present(const LauncherModel* m) {
    return m != nullptr && m->game != nullptr && m->game->netplay_enabled != 0 && m->game->netplay != nullptr;
}

bool np_mode_card(const LauncherTheme* th, const char* id, const char* title, const char* text, float width,
                  bool primary) {
    ImGui::PushID(id);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 q(p.x + width, p.y + 150.0f);
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150.0f));
    const bool hot = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    const bool disabled = (ImGui::GetCurrentContext()->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float alpha = disabled ? 0.5f : 1.0f;
    const auto ink = [alpha](const ZuzColor& c) { return ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, c.a * alpha)); };
    dl->AddRectFilled(p, q, ink(hot ? th->panel_hover : th->panel), 10.0f);
    if (hot) {
        dl->AddRect(p, q, ink(primary ? th->accent : th->neon), 10.0f, 0, 2.0f);
    } else {
        dl->AddRect(p, q, ink(th->border), 10.0f, 0, 1.0f);
    }
    dl->AddText(ImVec2(p.x + 20.0f, p.y + 18.0f), ink(primary ? th->highlight : th->text), title);
    // The text stays readable on a disabled card: it says why the card cannot be picked.
    dl->AddText(nullptr, 0.0f, ImVec2(p.x + 20.0f, p.y + 50.0f), ImGui::GetColorU32(vec(th->text_muted)), text, nullptr,
                width - 48.0f);
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 164.0f));
    ImGui::PopID();
    return clicked;
}

namespace {

// The online card: unavailable without the table's connect operation, else it follows the sign-in.
void online_card(LauncherModel* m, const LauncherTheme* th, float card) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    const char* usable = launcher_i18n_text(
        "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.");
    const char* text = usable;
    bool disabled = false;
    int state = 0;
    if (t == nullptr || slot<void*>(t, NP_SLOT_CONNECT) == nullptr) {
        text = launcher_i18n_text("Online play is not available in this build.");
        disabled = true;
    } else if (!sign_in_supported(t)) {
        text = launcher_i18n_text("Online play requires Discord sign-in. Sign-in is currently unavailable.");
    } else {
        state = ask(t, NP_SLOT_SIGN_IN_STATE, 0);
        if (state == 1) {
            if (s_check_started == 0.0) s_check_started = ImGui::GetTime();
            if (ImGui::GetTime() - s_check_started < 5.0) {
                text = launcher_i18n_text("Checking your saved sign-in\xE2\x80\xA6");
                disabled = true;
            }
        } else {
            s_check_started = 0.0;
        }
    }
    ImGui::BeginDisabled(disabled);
    const bool picked = np_mode_card(th, "online", launcher_i18n_text("Online Netplay"), text, card, false);
    ImGui::EndDisabled();
    if (!picked) return;
    if (state == 2) {
        go_online(m);
    } else {
        launcher_model_set_view(m, 9);
    }
}

// Under the cards: who is signed in, the check still running, or why the sign-in failed.
void sign_in_line(const LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    if (t == nullptr || !sign_in_supported(t)) return;
    const int state = ask(t, NP_SLOT_SIGN_IN_STATE, 0);
    if (state == 2) {
        ImGui::TextColored(vec(th->text_muted), "%s", launcher_i18n_text("Signed in as"));
        ImGui::SameLine(0.0f, 6.0f);
        char name[128];
        emoji_display(text_of(t, NP_SLOT_SIGNED_IN_NAME), name, sizeof name);
        ImGui::TextColored(vec(th->good), "%s", name);
    } else if (state == 1) {
        const bool long_wait = s_check_started != 0.0 && ImGui::GetTime() - s_check_started >= 5.0;
        ImGui::TextColored(vec(th->text_muted), "%s",
                           long_wait ? launcher_i18n_text("Still checking your saved sign-in. Online play requires sign-in.")
                                     : launcher_i18n_text("Checking your saved sign-in\xE2\x80\xA6"));
    } else if (state == 3) {
        const char* error = text_of(t, NP_SLOT_SIGN_IN_ERROR);
        char line[320];
        std::snprintf(line, sizeof line, "Not signed in%s%s", error[0] != '\0' ? " \xE2\x80\x94 " : "", error);
        wrapped_at(th->warn, 760.0f, line);
    }
}

}  // namespace

void draw_netplay_mode_view(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    np_view_size_combo(m);
    poll(np_table(m));
    ImGui::TextColored(vec(th->accent), "%s", launcher_i18n_text("NETPLAY"));
    ImGui::Spacing();
    const float avail = ImGui::GetContentRegionAvail().x;
    wrapped_at(th->text_muted, std::min(avail, 760.0f),
               launcher_i18n_text("How do you want to play? You can change this any time by coming back here."));
    ImGui::Dummy(ImVec2(0.0f, 18.0f));
    const float card = avail > 900.0f ? 420.0f : (avail - 30.0f) / 2.0f;
    const float top = ImGui::GetCursorPosY();
    if (np_mode_card(th, "lan", launcher_i18n_text("LAN / Direct IP"),
                     launcher_i18n_text("Play with someone on your network, or connect straight to an address they "
                                        "give you. No account, no lobby server."),
                     card, true)) {
        g_netplay_screen.mode = 1;
        g_netplay_screen.list_requested = false;
        g_netplay_screen.status[0] = '\0';
        launcher_model_set_view(m, 3);
    }
    ImGui::SameLine(0.0f, 24.0f);
    online_card(m, th, card);
    ImGui::SetCursorPosY(top + 190.0f);
    sign_in_line(m, th);
}

void draw_netplay_signin_view(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    poll(t);
    const int state = ask(t, NP_SLOT_SIGN_IN_STATE, 0);
    if (state == 2) {
        go_online(m);
        return;
    }
    ImGui::TextColored(vec(th->accent), "%s", launcher_i18n_text("SIGN IN"));
    ImGui::Spacing();
    wrapped_at(th->text, 640.0f,
               launcher_i18n_text("Signing in with Discord gives you a name that is yours across sessions and devices, "
                                  "on this server and any other that uses it."));
    ImGui::Spacing();
    wrapped_at(th->text_muted, ImGui::GetContentRegionAvail().x,
               launcher_i18n_text("Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go "
                                  "back and pick those to play without signing in."));
    ImGui::Dummy(ImVec2(0.0f, 16.0f));
    // Without a netplay table the sign-in operation does not exist, so the button does nothing.
    const auto start = slot<int (*)(void*)>(t, NP_SLOT_START_SIGN_IN);
    if (state != 1) {
        s_wait_started = 0.0;
        if (ImGui::Button(launcher_i18n_text("Sign in with Discord"), ImVec2(240.0f, 40.0f)) && start != nullptr) {
            start(user(t));
        }
        const char* error = state == 3 ? text_of(t, NP_SLOT_SIGN_IN_ERROR) : "";
        if (error[0] != '\0') {
            ImGui::Spacing();
            wrapped_at(th->warn, 640.0f, error);
        }
    } else {
        if (s_wait_started == 0.0) s_wait_started = ImGui::GetTime();
        ImGui::TextColored(vec(th->accent), "%s", launcher_i18n_text("Waiting for Discord\xE2\x80\xA6"));
        wrapped_at(th->text_muted, 640.0f,
                   launcher_i18n_text("Finish signing in on the page that opened in your browser. This screen will move "
                                      "on by itself."));
        if (ImGui::GetTime() - s_wait_started > 10.0) {
            ImGui::Spacing();
            ImGui::TextColored(vec(th->text_muted), "%s",
                               launcher_i18n_text("Still waiting. If the browser never opened, or you closed the page, "
                                                  "start again:"));
            ImGui::Spacing();
            if (ImGui::Button(launcher_i18n_text("Retry Discord Sign In"), ImVec2(240.0f, 36.0f))) {
                s_wait_started = ImGui::GetTime();
                if (start != nullptr) start(user(t));
            }
        }
    }
    ImGui::Dummy(ImVec2(0.0f, 20.0f));
    if (ImGui::Button(launcher_i18n_text("Back"), ImVec2(120.0f, 34.0f))) launcher_model_set_view(m, 8);
}

void netplay_views_reset_timers(void) { s_check_started = s_wait_started = 0.0; }
