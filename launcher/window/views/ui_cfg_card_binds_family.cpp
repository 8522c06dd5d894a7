// The binding card of the family's other consoles: a table driven by the system profile with one or
// two keys per button, or the gamepad inputs (two for the Game Boy Advance), the profile's own
// layout where it has one, Auto Map All and Reset to Defaults.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <SDL.h>

#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/launcher_gamepad.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/ui_widgets.h"
#include "launcher/window/views/ui_cfg_cards.h"
#include "launcher/window/views/ui_views.h"

namespace {

constexpr int kButtons = 24;
constexpr int kGamepadSource = 2;

int s_auto_pos = -1;     // the Auto Map position, -1 when idle
int s_auto_player = -1;  // the player it runs for

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

struct Table {
    bool settings;  // the game keeps its bindings in its own settings record
    int slots;      // keys per button
    bool pad;       // gamepad mode
    bool second_pad;
    int buttons;
    float label_width;
    float button_width;
    float cell;
    int columns;
    bool layout;  // the profile's own layout
};

bool platform_is(const LauncherModel* m, const char* id) { return std::strcmp(m->profile->id, id) == 0; }

// The button of item i: the layout's entry (stored column after column) or i itself.
int item_button(const LauncherModel* m, const Table& t, int i) {
    if (!t.layout) return i;
    const LauncherSystemProfile* p = m->profile;
    return p->gamepad_bind_order[i / p->gamepad_bind_columns + (i % p->gamepad_bind_columns) * p->gamepad_bind_rows];
}

Table table_for(const LauncherModel* m, int player, float available) {
    Table t{};
    const LauncherSystemProfile* p = m->profile;
    t.settings = m->game != nullptr && m->game->settings_bindings != 0;
    t.slots = t.settings ? 1 : std::max(1, int(p->keyboard_slots));
    t.pad = (p->pad_binds_in_table != 0 || t.settings) && m->settings.source[player] == kGamepadSource;
    t.second_pad = !t.settings && t.pad && platform_is(m, "gba");
    t.buttons = std::clamp(launcher_model_active_button_count(m, player), 0, kButtons);
    float widest = 0.0f;
    for (int b = 0; b < t.buttons && b < p->button_count; ++b) {
        widest = std::fmax(widest, ImGui::CalcTextSize(p->buttons[b].name).x);
    }
    t.label_width = std::fmax(70.0f, widest + 20.0f);
    const bool single = t.slots == 1 && !t.second_pad;
    t.button_width = single ? 160.0f : 118.0f;
    t.cell = t.label_width + (single ? 160.0f : 118.0f + 6.0f + 118.0f);
    t.layout = p->gamepad_bind_order != nullptr && p->gamepad_bind_columns >= 1 && p->gamepad_bind_rows >= 1 &&
               p->gamepad_bind_columns * p->gamepad_bind_rows == t.buttons;
    t.columns = t.layout ? p->gamepad_bind_columns
                         : std::clamp(static_cast<int>(std::floor(available / (t.cell + 16.0f))), 1, 4);
    return t;
}

bool capturing(const LauncherModel* m, int button, bool pad, int slot) {
    return m->capture_active && !m->capture_assist && m->capture_pad == pad && m->capture_button == button &&
           (slot < 0 || (slot == 1) == m->capture_second_slot);
}

// A binding button: its text, or the capture prompt in the accent colour; true when clicked.
bool binding_button(const LauncherTheme* th, const char* text, bool listening, const char* prompt, float width) {
    if (listening) ImGui::PushStyleColor(ImGuiCol_Button, vec(th->accent));
    const bool clicked = ImGui::Button(listening ? prompt : text, ImVec2(width, 0.0f));
    if (listening) ImGui::PopStyleColor();
    return clicked;
}

const char* or_unbound(const char* text) { return text != nullptr && text[0] != '\0' ? text : "(unbound)"; }

void cell(LauncherModel* m, const LauncherTheme* th, const Table& t, int player, int b) {
    ImGui::PushID(b);
    const char* name = b < m->profile->button_count ? m->profile->buttons[b].name : "?";
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", name);
    ImGui::SameLine(0.0f, std::fmax(t.label_width - ImGui::CalcTextSize(name).x, 6.0f));
    if (t.pad) {
        char text[64];
        if (t.settings) {
            settings_pad_label(m->settings.pad_binds[player][b], text, sizeof text);
        } else {
            std::snprintf(text, sizeof text, "%s", or_unbound(m->bind_labels[player][b][1]));
        }
        ImGui::PushID(0);
        if (binding_button(th, or_unbound(text), capturing(m, b, true, 0), "[ press a button... ]", t.button_width)) {
            launcher_model_begin_pad_capture(m, b);
            m->capture_second_slot = false;
        }
        if (t.second_pad && ImGui::IsItemHovered()) {
            ImGui::SetTooltip("%s binding. Both inputs can be used independently.", "Primary");
        }
        ImGui::PopID();
        if (t.second_pad) {
            ImGui::SameLine(0.0f, 6.0f);
            ImGui::PushID(1);
            if (binding_button(th, or_unbound(m->bind_labels[player][b][3]), capturing(m, b, true, 1),
                               "[ press a button... ]", t.button_width)) {
                launcher_model_begin_pad_capture(m, b);
                m->capture_second_slot = true;
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s binding. Both inputs can be used independently.", "Alternate");
            ImGui::PopID();
        }
    } else if (t.slots == 1) {
        char text[64];
        if (t.settings) {
            const int code = m->settings.key_binds[player][b];
            const char* sdl = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
            std::snprintf(text, sizeof text, "%s", or_unbound(sdl));
        } else {
            std::snprintf(text, sizeof text, "%s", or_unbound(m->bind_labels[player][b][0]));
        }
        if (binding_button(th, text, capturing(m, b, false, -1), "[ press a key... ]", t.button_width)) {
            launcher_model_begin_capture(m, b);
        }
    } else {
        for (int slot = 0; slot < t.slots && slot < 2; ++slot) {
            if (slot > 0) ImGui::SameLine(0.0f, 6.0f);
            ImGui::PushID(slot);
            const char* text = or_unbound(m->bind_labels[player][b][slot == 0 ? 0 : 2]);
            if (binding_button(th, text, capturing(m, b, false, slot), "[ press a key... ]", t.button_width)) {
                launcher_model_begin_capture_slot(m, b, slot);
            }
            ImGui::PopID();
        }
    }
    ImGui::PopID();
}

bool device_busy(const LauncherModel* m, int player) {
    const int slot = m->settings.gamepad_slot[player];
    return slot != 0 && !launcher_input_gamepad_at_rest(static_cast<uint32_t>(slot - 1));
}

void stop_auto_map() {
    s_auto_pos = -1;
    s_auto_player = -1;
}

// One frame of Auto Map for the player: Escape stops it; between captures the next item is
// captured, in gamepad mode once the pad is at rest.
void auto_map_step(LauncherModel* m, const Table& t, int player) {
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
        stop_auto_map();
        return;
    }
    if (m->capture_active) return;
    if (t.pad && device_busy(m, player)) return;
    if (s_auto_pos >= t.buttons) {
        stop_auto_map();
        return;
    }
    const int b = item_button(m, t, s_auto_pos);
    ++s_auto_pos;
    if (t.pad) {
        launcher_model_begin_pad_capture(m, b);
    } else {
        launcher_model_begin_capture(m, b);
    }
}

}  // namespace

void cfg_card_binds_family(LauncherModel* m, const LauncherTheme* th, int player) {
    launcher_binds_refresh(m);
    const float available = ImGui::GetContentRegionAvail().x;
    const Table t = table_for(m, player, available);
    const bool input_title = m->profile->pad_binds_in_table != 0 || t.settings;
    ImGui::TextColored(vec(th->highlight), input_title ? "INPUT BINDINGS - PLAYER %d" : "KEYBOARD BINDINGS - PLAYER %d",
                       player + 1);
    ImGui::Spacing();
    if (t.buttons > 0 && ImGui::BeginTable("binds", t.columns, ImGuiTableFlags_SizingFixedFit)) {
        for (int c = 0; c < t.columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, t.cell + 16.0f);
        for (int i = 0; i < t.buttons; ++i) {
            ImGui::TableNextColumn();
            cell(m, th, t, player, item_button(m, t, i));
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    const bool running = s_auto_pos >= 0 && s_auto_player == player;
    if (running) {
        auto_map_step(m, t, player);
        if (ImGui::Button("Cancel Auto Map")) stop_auto_map();
    } else if (ImGui::Button("Auto Map All")) {
        s_auto_pos = 0;
        s_auto_player = player;
    }
    ImGui::SameLine();
    const int tab = launcher_model_player_tab(m);
    if (ImGui::Button("Reset to Defaults")) {
        if (t.settings) {
            launcher_model_reset_player_bindings(m, tab);
        } else {
            launcher_binds_reset_player(m, tab + 1);
        }
    }
    if (!(s_auto_pos >= 0 && s_auto_player == player)) {
        if (m->capture_active) ImGui::TextColored(vec(th->warn), "%s", "Listening... (Esc cancels, Backspace unbinds)");
        return;
    }
    if (t.pad && m->settings.gamepad_slot[player] != 0 && !m->capture_active && device_busy(m, player)) {
        ImGui::TextColored(vec(th->warn), "%s", "Auto Map - release the controller to continue");
        return;
    }
    const int shown = s_auto_pos >= 1 && s_auto_pos <= t.buttons ? item_button(m, t, s_auto_pos - 1) : 0;
    const char* name = shown < m->profile->button_count ? m->profile->buttons[shown].name : "?";
    ImGui::TextColored(vec(th->accent), "Auto Map %d/%d - press %s%s", s_auto_pos, t.buttons, name,
                       t.pad ? " on the controller" : "");
}

void cfg_binds_family_reset(void) { stop_auto_map(); }
