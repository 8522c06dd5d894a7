// Netplay screens without a netplay table: view 8 offers LAN / Direct IP and shows online play as
// unavailable; view 9 shows its texts, its sign-in button calls nothing and Back returns to view 8.
#include "launcher/netplay_screens/netplay_views.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/network_settings.h"
#include "launcher/window/launcher_theme.h"

NetplayScreenState g_netplay_screen;

namespace {

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

void wrapped_at(const ZuzColor& c, float width, const char* text) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextColored(vec(c), "%s", text);
    ImGui::PopTextWrapPos();
}

}  // namespace

// The remembered network choices, read the first time a netplay screen is drawn in this process.
void netplay_read_network_settings(const LauncherModel* m) {
    static bool read = false;
    if (read) return;
    read = true;
    NetplayScreenState& st = g_netplay_screen;
    LauncherNetplayNetwork network;
    std::snprintf(network.lobby_url, sizeof network.lobby_url, "%s", st.lobby_url);
    std::snprintf(network.shown_ip, sizeof network.shown_ip, "%s", st.host_ip);
    std::snprintf(network.preferred_ip, sizeof network.preferred_ip, "%s", st.preferred_ip);
    std::snprintf(network.port, sizeof network.port, "%s", st.port);
    if (np_network_settings_read(launcher_model_user_dir(m), &network) == 0) return;
    std::snprintf(st.lobby_url, sizeof st.lobby_url, "%s", network.lobby_url);
    std::snprintf(st.host_ip, sizeof st.host_ip, "%s", network.shown_ip);
    std::snprintf(st.preferred_ip, sizeof st.preferred_ip, "%s", network.preferred_ip);
    std::snprintf(st.port, sizeof st.port, "%s", network.port);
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

void draw_netplay_mode_view(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    netplay_read_network_settings(m);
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
    // Without a netplay table there is no lobby server to sign in to.
    ImGui::BeginDisabled(true);
    np_mode_card(th, "online", launcher_i18n_text("Online Netplay"),
                 launcher_i18n_text("Online play is not available in this build."), card, false);
    ImGui::EndDisabled();
    ImGui::SetCursorPosY(top + 190.0f);
}

void draw_netplay_signin_view(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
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
    // No netplay table: the sign-in operation does not exist, so the button does nothing.
    ImGui::Button(launcher_i18n_text("Sign in with Discord"), ImVec2(240.0f, 40.0f));
    ImGui::Dummy(ImVec2(0.0f, 20.0f));
    if (ImGui::Button(launcher_i18n_text("Back"), ImVec2(120.0f, 34.0f))) launcher_model_set_view(m, 8);
}
