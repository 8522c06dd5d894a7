// Secondary views: the Settings tabs or cards, the Controller page, the Mods and Lobby pages, the
// Assist Tools page with its shortcut table, and the Credits page.
#include "launcher/window/views/ui_views.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/bindings/assist_keys.h"
#include "launcher/model/controller_ops.h"
#include "launcher/window/launcher_gamepad.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/netplay_screens/lobby_browser.h"
#include "launcher/netplay_screens/netplay_views.h"
#include "launcher/window/ui_widgets.h"
#include "launcher/panels/settings_card_panels.h"
#include "launcher/settings_pages/psx_page.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_assets.h"
#include "launcher/window/ui_input.h"

namespace {

// The frame in which the PlayStation settings tabs were last drawn.
int s_settings_frame = -1;

// ImGui 1.86 children cannot size themselves to their content: each page keeps the height its
// content took last frame.
float s_assist_height = 0.0f;
float s_credits_height = 0.0f;

void begin_fit_child(const char* id, float height) {
    ImGui::BeginChild(id, ImVec2(0.0f, height > 0.0f ? height : 1.0f), true);
}

void end_fit_child(float* height) {
    *height = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
    ImGui::EndChild();
}

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const char* profile_id(const LauncherModel* m) { return m->profile != nullptr ? m->profile->id : nullptr; }

bool is_psx(const LauncherModel* m) {
    const char* id = profile_id(m);
    return id != nullptr && std::strcmp(id, "psx") == 0;
}

void draw_registry_panel(LauncherModel* m, const LauncherTheme* th, const char* id) {
    const LauncherPanel* panel = launcher_panel_find(id);
    if (panel != nullptr && panel->draw != nullptr && launcher_panel_available(panel, m) != 0) panel->draw(m, th);
}

bool list_has(const char* const* list, const char* id) {
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        if (std::strcmp(list[i], id) == 0) return true;
    }
    return false;
}

void settings_tabs(LauncherModel* m, const LauncherTheme* th) {
    const int frame = ImGui::GetFrameCount();
    const bool entering = s_settings_frame != frame - 1;
    s_settings_frame = frame;
    // A change the pages could not store says why above the tabs; what another page said before
    // is not shown here.
    if (entering) m->mod_status[0] = '\0';
    // The pages change this run alone when the data folder cannot hold settings.toml.
    if (const char* problem = launcher_model_data_folder_problem(m); problem[0] != '\0') {
        const char* folder = launcher_model_user_dir(m);
        size_t n = std::strlen(folder);
        while (n > 1 && folder[n - 1] == '/') --n;
        char text[700];
        std::snprintf(text, sizeof text, "Changes here apply to this run only: the data folder %.*s cannot be written (%s).",
                      static_cast<int>(n), folder, problem);
        ImGui::PushStyleColor(ImGuiCol_Text, vec(th->warn));
        ImGui::TextWrapped("%s", text);
        ImGui::PopStyleColor();
    }
    if (m->mod_status[0] != '\0') {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(th->warn));
        ImGui::TextWrapped("%s", m->mod_status);
        ImGui::PopStyleColor();
    }
    if (!ImGui::BeginTabBar("Settings tabs")) return;
    if (ImGui::BeginTabItem(launcher_i18n_text("General"), nullptr, entering ? ImGuiTabItemFlags_SetSelected : 0)) {
        draw_psx_settings_page(m, th, 0);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem(launcher_i18n_text("Display"))) {
        draw_psx_settings_page(m, th, 1);
        ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem(launcher_i18n_text("Hotkeys"))) {
        draw_registry_panel(m, th, "hotkeys");
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

// Other consoles: the profile's settings panels as cards, in two columns when they fit.
void settings_cards(LauncherModel* m, const LauncherTheme* th) {
    const char* const* ids = m->profile != nullptr ? m->profile->settings_panels : nullptr;
    const float gap = th->gap_md;
    const float half = (ImGui::GetContentRegionAvail().x - gap) / 2.0f;
    const bool two = ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3.0f * gap <= half;
    settings_cards_set_two_columns(two);
    bool hotkeys_drawn = false;
    // A card that grows with its content gets a column child of the same height; the others keep
    // the row's 240 pixels.
    const auto column_child = [&](const char* child, bool grows, const char* id) {
        if (grows) {
            const unsigned key = ::begin_fit_child(child, two ? half : 0.0f, false, 0);
            draw_registry_panel(m, th, id);
            ::end_fit_child(key);
        } else {
            ImGui::BeginChild(child, ImVec2(two ? half : 0.0f, 240.0f), false);
            draw_registry_panel(m, th, id);
            ImGui::EndChild();
        }
    };
    if (list_has(ids, "video")) {
        column_child("set_l", video_panel_grows(m), "video");
        if (two) ImGui::SameLine(0.0f, gap);
    }
    ImGui::BeginGroup();
    if (list_has(ids, "audio")) column_child("set_r", audio_panel_grows(m), "audio");
    for (int i = 0; ids != nullptr && ids[i] != nullptr; ++i) {
        if (std::strcmp(ids[i], "video") == 0 || std::strcmp(ids[i], "audio") == 0) continue;
        if (std::strcmp(ids[i], "hotkeys") == 0) hotkeys_drawn = true;
        char child[64];
        std::snprintf(child, sizeof child, "set_r_%s", ids[i]);
        column_child(child, true, ids[i]);
    }
    ImGui::EndGroup();
    if (!hotkeys_drawn) draw_registry_panel(m, th, "hotkeys");
}

// SDL's name of an assist key; "(unbound)" for 0 or less and for keys without a name.
const char* key_text(int key) {
    const char* name = key > 0 ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : nullptr;
    return name != nullptr && name[0] != '\0' ? name : "(unbound)";
}

void shortcut_table(LauncherModel* m, const LauncherTheme* th, bool assist) {
    const int count = m->game->assist_count < 16 ? m->game->assist_count : 16;
    ImGui::TextColored(vec(th->highlight), "%s", assist ? "ASSIST CONTROLS" : "HOST SHORTCUTS");
    ImGui::TextColored(vec(th->text_muted), "%s",
                       assist ? "Global controls; they only operate while Assist Tools is enabled."
                              : "Press a controller button or chord.");
    static const AssistBindsLook kPage = {"assist_binds", true, "[ press a key... ]", "[ press a button... ]"};
    draw_assist_binds(m, th, kPage);
    if (ImGui::Button(assist ? "Reset Assist Controls" : "Reset Host Shortcuts")) {
        launcher_model_reset_assist_bindings(m);
        for (int i = 0; i < count; ++i) launcher_binds_set_assist_key(m, i, m->settings.assist_keys[i]);
    }
    if (m->capture_active && m->capture_assist) {
        ImGui::TextColored(vec(th->warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
    }
}

void assist_page(LauncherModel* m, const LauncherTheme* th) {
    const ZorvLauncherCGameInfo* g = m->game;
    // The record carries no assist description and the settings no assist switch in this build: the
    // switch shows off and cannot be turned on.
    const bool assist = g != nullptr && g->assist_shortcuts != 0;
    begin_fit_child("assist_tools_page", s_assist_height);
    eyebrow_tracked(launcher_i18n_text("ASSIST TOOLS / CHEATS"));
    bool enabled = false;
    ImGui::BeginDisabled();
    ImGui::Checkbox(launcher_i18n_text("Enable Assist Tools / Cheats"), &enabled);
    ImGui::EndDisabled();
    ImGui::Dummy(ImVec2(0.0f, 6.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(th->text_muted));
    ImGui::TextWrapped("%s", "This optional host mode enables game-specific convenience features. The game window "
                             "should disclose when it is active.");
    ImGui::PopStyleColor();
    const int scale = g != nullptr && g->fastforward_unit >= 1 && g->fastforward_unit <= 1000 ? g->fastforward_unit : 1;
    if (assist_fast_forward_shown(scale, m->fastforward_min, m->fastforward_max)) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        ImGui::TextColored(vec(th->highlight), "%s", launcher_i18n_text("FAST-FORWARD SPEED"));
        ImGui::TextColored(vec(th->text_muted), "%s", "Target emulation speed while Fast-forward is held or latched.");
        ImGui::SetNextItemWidth(360.0f);
        ImGui::SliderInt("##assist_fast_forward_speed", &m->settings.fastforward_speed, m->fastforward_min,
                         m->fastforward_max, "%dx");
    }
    if (g != nullptr && g->assist_count > 0 && g->assist_labels != nullptr) {
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        shortcut_table(m, th, assist);
    }
    end_fit_child(&s_assist_height);
}

void credits_page(const LauncherTheme* th) {
    // No credits text reaches the launcher in this build.
    begin_fit_child("credits_page", s_credits_height);
    eyebrow_tracked(launcher_i18n_text("CREDITS"));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(th->text));
    ImGui::TextWrapped("%s", "Credits have not been supplied for this title.");
    ImGui::PopStyleColor();
    end_fit_child(&s_credits_height);
}

}  // namespace

bool assist_fast_forward_shown(int scale, int minimum, int maximum) { return scale <= 1 && minimum < maximum; }

bool assist_pad_column_shown(const char* id, bool player1_gamepad, bool connected) {
    if (id == nullptr || std::strcmp(id, "psx") != 0) return true;
    return player1_gamepad && connected;
}

void assist_pad_text(const char* id, int code, char* out, int size) {
    char label[96];
    settings_pad_label(code, label, sizeof label);
    if (id != nullptr && std::strcmp(id, "psx") == 0 && code >= 1 && code <= 999) {
        std::snprintf(out, static_cast<size_t>(size), "select + %s", label);
    } else {
        std::snprintf(out, static_cast<size_t>(size), "%s", label);
    }
}

bool assist_player1_pad_connected(const LauncherModel* m, const LauncherGamepadInfo* pads, int count) {
    if (m == nullptr || pads == nullptr) return false;
    const char* identity = m->settings.gamepad_guid[0];
    for (int i = 0; i < count; ++i) {
        if (pads[i].id != 0 && static_cast<int>(pads[i].id) == m->gamepad_device[0]) return true;
        if (identity[0] != '\0' && pads[i].guid[0] != '\0' && std::strcmp(identity, pads[i].guid) == 0) return true;
    }
    return false;
}

void draw_assist_binds(LauncherModel* m, const LauncherTheme* th, const AssistBindsLook& look) {
    if (m == nullptr || th == nullptr || m->game == nullptr || m->game->assist_labels == nullptr) return;
    const ZorvLauncherCGameInfo* g = m->game;
    const int count = g->assist_count < 16 ? g->assist_count : 16;
    const LauncherGamepadInfo* polled = nullptr;
    const int polled_count = launcher_input_polled_pads(&polled);
    const bool gamepad = m->settings.source[0] == 2;
    const bool pads = assist_pad_column_shown(profile_id(m), gamepad,
                                              gamepad && assist_player1_pad_connected(m, polled, polled_count));
    const float button_width = look.fixed ? 170.0f : -1.0f;
    bool single_button = false;
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | (look.fixed ? ImGuiTableFlags_SizingFixedFit : 0);
    if (ImGui::BeginTable(look.table_id, pads ? 3 : 2, flags)) {
        if (look.fixed) {
            float action_width = 150.0f;  // wide enough for the longest action label
            for (int i = 0; i < count; ++i) {
                const char* label = g->assist_labels[i];
                if (label != nullptr) action_width = std::max(action_width, ImGui::CalcTextSize(label).x);
            }
            ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed, action_width);
            ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthFixed, 180.0f);
            if (pads) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthFixed, 180.0f);
        } else {
            ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 1.1f);
            ImGui::TableSetupColumn("Keyboard", ImGuiTableColumnFlags_WidthStretch, 1.0f);
            if (pads) ImGui::TableSetupColumn("Controller", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        }
        ImGui::TableHeadersRow();
        for (int i = 0; i < count; ++i) {
            ImGui::PushID(i);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(g->assist_labels[i] != nullptr ? g->assist_labels[i] : "");
            ImGui::TableNextColumn();
            const bool capturing = m->capture_active && m->capture_assist && m->capture_button == i;
            ImGui::PushID("key");
            const char* key = capturing && !m->capture_pad ? look.key_listen : key_text(m->settings.assist_keys[i]);
            if (ImGui::Button(key, ImVec2(button_width, 0.0f))) launcher_model_begin_assist_capture(m, i, 0);
            ImGui::PopID();
            const int code = m->settings.assist_pads[i];
            if (code >= 1 && code <= 999) single_button = true;
            if (pads) {
                ImGui::TableNextColumn();
                char text[112];
                assist_pad_text(profile_id(m), code, text, sizeof text);
                ImGui::PushID("pad");
                if (ImGui::Button(capturing && m->capture_pad ? look.pad_listen : text, ImVec2(button_width, 0.0f))) {
                    launcher_model_begin_assist_capture(m, i, 1);
                }
                ImGui::PopID();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (pads) {
        if (is_psx(m) && single_button) {
            ImGui::TextColored(vec(th->text_muted), "%s",
                               "Single-button shortcuts fire with Select held; capture two buttons together for a "
                               "chord without Select.");
        }
    } else {
        ImGui::TextColored(vec(th->text_muted), "%s",
                           gamepad ? "Controller shortcuts hidden: Player 1's gamepad is not connected."
                                   : "Controller shortcuts hidden: set Player 1's input source to a gamepad.");
    }
    if (launcher_binds_assist_unsaved() != 0) {
        const char* reason = launcher_binds_assist_unsaved_reason();
        ImGui::PushStyleColor(ImGuiCol_Text, vec(th->warn));
        ImGui::TextWrapped("Shortcut not saved: config.ini could not be written%s%s", reason[0] != '\0' ? ": " : "",
                           reason);
        ImGui::PopStyleColor();
    }
}

void draw_view_body(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    switch (m->view) {
        case 1:
            if (is_psx(m)) {
                settings_tabs(m, th);
            } else {
                settings_cards(m, th);
            }
            break;
        case 2:
            if (m->profile != nullptr && list_has(m->profile->controller_panels, "controller_config")) {
                draw_registry_panel(m, th, "controller_config");
            }
            break;
        case 3: draw_lobby_browser(m, th); break;
        case 4: draw_mods(m, th); break;
        case 5: assist_page(m, th); break;
        case 6: credits_page(th); break;
        case 7: draw_lobby(m, th); break;
        case 8: draw_netplay_mode_view(m, th); break;
        case 9: draw_netplay_signin_view(m, th); break;
        default: break;
    }
}
