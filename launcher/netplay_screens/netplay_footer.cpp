#include "launcher/netplay_screens/netplay_footer.h"

#include <imgui.h>

#include <cstdio>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/netplay_screens/netplay_actions.h"
#include "launcher/netplay_screens/netplay_prompts.h"
#include "launcher/netplay_screens/netplay_table.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/netplay_screens/netplay_widgets.h"
#include "launcher/window/launcher_theme.h"

namespace {

// What the Automatch control shows this frame.
struct AutomatchControl {
    char label[96];
    bool usable;
    bool queued;
    int waiting;
    const char* tip;
};

AutomatchControl automatch_control(const LauncherModel* m) {
    const ZorvLauncherCNetplayCallbacks* t = np_table(m);
    const auto call = [&](int n) { return netplay_table::ask(t, n, 0); };
    AutomatchControl c{};
    const bool offered_slot = netplay_table::slot<void*>(t, NP_SLOT_AUTOMATCH_OFFERED) != nullptr;
    const bool offered = call(NP_SLOT_AUTOMATCH_OFFERED) != 0;
    const int state = t != nullptr ? np_automatch_state(t) : 0;
    const bool offer_pending = state == 2 || state == 3;
    c.queued = state == 1;
    c.usable = offered && !offer_pending;
    c.waiting = call(NP_SLOT_AUTOMATCH_WAITING);
    if (c.queued) {
        const int seconds = call(NP_SLOT_AUTOMATCH_QUEUED_SECONDS);
        std::snprintf(c.label, sizeof c.label, "\xE2\x9A\xA1 %s %d:%02d", launcher_i18n_text("Queued"), seconds / 60,
                      seconds % 60);
    } else {
        std::snprintf(c.label, sizeof c.label, "\xE2\x9A\xA1 %s", launcher_i18n_text("Automatch"));
    }
    c.tip = !offered_slot   ? "This build has no automatch support yet"
            : !offered      ? "This lobby server does not offer automatch"
            : offer_pending ? "Answer the match offer to continue"
            : !c.queued     ? "Queue for a match against anyone else waiting"
            : c.waiting >= 1 ? "Others are waiting in this queue - click to leave"
                             : "Nobody else is waiting yet - click to leave";
    return c;
}

void automatch_tooltip(const AutomatchControl& c) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", launcher_i18n_text(c.tip));
}

void refresh_tooltip() {
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text("Reload server lobbies and rescan LAN/Direct IP"));
}

void open_network_settings(const LauncherModel* m) {
    netplay_reset_server_url(m);
    g_netplay_screen.network_settings_prompt = true;
}

// The online browser's Automatch button at the right edge, with the number waiting below it while queued.
void automatch_button(LauncherModel* m, const LauncherTheme* th, float y, float right) {
    const AutomatchControl c = automatch_control(m);
    ImGui::SetCursorPos(ImVec2(right - 190.0f, y));
    if (neon_cta("##np_automatch", c.label, ImVec2(190.0f, 46.0f), c.usable, false)) np_automatch_action(m);
    automatch_tooltip(c);
    if (!c.queued) return;
    char count[32];
    std::snprintf(count, sizeof count, "%d waiting", c.waiting);
    const float w = ImGui::CalcTextSize(count).x;
    ImGui::SetCursorPos(ImVec2(right - 95.0f - w / 2.0f, y + 46.0f + 2.0f));
    const ZuzColor& muted = th->text_muted;
    ImGui::TextColored(ImVec4(muted.r, muted.g, muted.b, muted.a), "%s", count);
}

void wide_footer(LauncherModel* m, const LauncherTheme* th, float x, float y, float right) {
    ImGui::SetCursorPos(ImVec2(x, y));
    if (neon_cta("##np_host", launcher_i18n_text("Host Lobby"), ImVec2(190.0f, 46.0f), true, false)) np_host_lobby_action(m);
    ImGui::SetCursorPos(ImVec2(x + 200.0f, y));
    if (ImGui::Button(launcher_i18n_text("Network Settings"), ImVec2(170.0f, 46.0f))) open_network_settings(m);
    ImGui::SetCursorPos(ImVec2(x + 380.0f, y));
    if (ImGui::Button(launcher_i18n_text("Refresh"), ImVec2(120.0f, 46.0f))) np_refresh_lobby_list(m);
    refresh_tooltip();
    if (g_netplay_screen.mode != 2) {
        ImGui::SetCursorPos(ImVec2(right - 190.0f, y));
        if (ImGui::Button(launcher_i18n_text("Join Direct"), ImVec2(190.0f, 46.0f))) g_netplay_screen.join_direct_prompt = true;
    } else {
        automatch_button(m, th, y, right);
    }
}

enum class MenuEntry { None, HostLobby, NetworkSettings, Refresh, JoinDirect, Automatch };

// The narrow footer: one "Actions" button whose menu holds the footer's entries. The chosen entry runs
// after the menu has closed, so a prompt it raises opens over the view.
void menu_footer(LauncherModel* m, float x, float y) {
    ImGui::SetCursorPos(ImVec2(x, y));
    if (ImGui::Button(launcher_i18n_text("Actions##np_footer"), ImVec2(160.0f, 46.0f))) {
        ImGui::OpenPopup("##netplay_footer_menu");
    }
    if (!ImGui::BeginPopup("##netplay_footer_menu")) return;
    MenuEntry chosen = MenuEntry::None;
    ImGui::BeginChild("##np_footer_scroll", ImVec2(220.0f, 168.0f), false, ImGuiWindowFlags_AlwaysVerticalScrollbar);
    if (ImGui::Selectable(launcher_i18n_text("Host Lobby"))) chosen = MenuEntry::HostLobby;
    if (ImGui::Selectable(launcher_i18n_text("Network Settings"))) chosen = MenuEntry::NetworkSettings;
    if (ImGui::Selectable(launcher_i18n_text("Refresh"))) chosen = MenuEntry::Refresh;
    refresh_tooltip();
    if (g_netplay_screen.mode != 2) {
        if (ImGui::Selectable(launcher_i18n_text("Join Direct"))) chosen = MenuEntry::JoinDirect;
    } else {
        const AutomatchControl c = automatch_control(m);
        if (ImGui::Selectable(c.label, false, c.usable ? 0 : ImGuiSelectableFlags_Disabled)) chosen = MenuEntry::Automatch;
        automatch_tooltip(c);
    }
    ImGui::EndChild();
    if (chosen != MenuEntry::None) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    switch (chosen) {
        case MenuEntry::HostLobby: np_host_lobby_action(m); break;
        case MenuEntry::NetworkSettings: open_network_settings(m); break;
        case MenuEntry::Refresh: np_refresh_lobby_list(m); break;
        case MenuEntry::JoinDirect: g_netplay_screen.join_direct_prompt = true; break;
        case MenuEntry::Automatch: np_automatch_action(m); break;
        case MenuEntry::None: break;
    }
}

}  // namespace

void draw_netplay_footer(LauncherModel* m, const LauncherTheme* th, float x, float y, float right) {
    if (m == nullptr || th == nullptr) return;
    if (right - x < kNetplayFooterMenuWidth) {
        menu_footer(m, x, y);
    } else {
        wide_footer(m, th, x, y, right);
    }
}
