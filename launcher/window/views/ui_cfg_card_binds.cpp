// The binding card of the Controller view: the PlayStation keyboard table (a primary and an
// alternate key per button) with the keyboard-profile row and "Load from file", or, for a gamepad
// player, the gamepad table with the profile save; Map All, Reset to Defaults, the capture status
// lines and a notice while a change could not be written.
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/window/launcher_gamepad.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_browser.h"
#include "launcher/window/views/ui_cfg_cards.h"
#include "launcher/window/views/ui_kb_profile_row.h"
#include "launcher/window/ui_widgets.h"

namespace {

constexpr int kButtons = 24;
constexpr int kGamepadSource = 2;
constexpr float kPadCell = 156.0f;  // the 140-pixel binding button and its margin
constexpr float kKeyCell = 246.0f;  // two 112-pixel buttons, 6 apart, and the margin
constexpr double kSavedNotice = 2.5;
constexpr char kMapAllSuffix[] = " — Map All";

// Display order of both tables, column after column, and the order Map All walks.
constexpr int kPsxGamepadBindOrder[kButtons] = {0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                                20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13};

constexpr double kLoadedNotice = 3.0;

double s_saved_until = -1.0;
double s_loaded_until = -1.0;  // the "Load from file" result shows until then
bool s_loaded_ok = false;

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// A binding change that was not written: what and, when the write said, why.
void unsaved_note(const LauncherTheme* th, const char* what, const char* reason) {
    ImGui::PushStyleColor(ImGuiCol_Text, vec(th->warn));
    if (reason != nullptr && reason[0] != '\0') {
        ImGui::TextWrapped("%s: %s", what, reason);
    } else {
        ImGui::TextWrapped("%s", what);
    }
    ImGui::PopStyleColor();
}

const char* button_name(const LauncherModel* m, int b) {
    return b >= 0 && b < kButtons && b < m->profile->button_count ? m->profile->buttons[b].name : "?";
}

float label_width(const LauncherModel* m) {
    float widest = 0.0f;
    for (int b = 0; b < kButtons && b < m->profile->button_count; ++b) {
        widest = std::fmax(widest, ImGui::CalcTextSize(m->profile->buttons[b].name).x);
    }
    return std::fmax(90.0f, widest + 20.0f);
}

// The player's pad is still held since the capture began: the next input waits for its release.
// A slot of 0 is no pad; device ids start at 0.
bool waiting_release(const LauncherModel* m, int p) {
    return m->capture_fresh && m->settings.gamepad_slot[p] != 0 &&
           !launcher_input_gamepad_at_rest(static_cast<uint32_t>(m->settings.gamepad_slot[p] - 1));
}

// The buttons the open tab's player has (the labels are refreshed for these only).
int button_count(const LauncherModel* m) {
    const int n = launcher_model_active_button_count(m, launcher_model_player_tab(m));
    return n < 0 ? 0 : n > kButtons ? kButtons : n;
}

// A button being captured stays in the accent colour, hovered or not.
void push_accent(const LauncherTheme* th) {
    for (const ImGuiCol col : {ImGuiCol_Button, ImGuiCol_ButtonHovered, ImGuiCol_ButtonActive}) {
        ImGui::PushStyleColor(col, vec(th->accent));
    }
}

bool pad_capture_on(const LauncherModel* m) { return m->capture_active && m->capture_pad && !m->capture_assist; }

bool key_capture_on(const LauncherModel* m) { return m->capture_active && !m->capture_pad && !m->capture_assist; }

void name_cell(const LauncherModel* m, const LauncherTheme* th, int b, float w) {
    const char* name = button_name(m, b);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(th->text_muted), "%s", name);
    ImGui::SameLine(0.0f, std::fmax(w - ImGui::CalcTextSize(name).x, 6.0f));
}

// Lays the player's buttons out column after column in `columns` columns of `cell` width.
template <typename Cell>
void bind_table(const LauncherModel* m, const char* id, float cell, int columns, Cell draw) {
    const int count = button_count(m);
    const int rows = (count + columns - 1) / columns;
    if (!ImGui::BeginTable(id, columns, ImGuiTableFlags_SizingFixedFit)) return;
    for (int c = 0; c < columns; ++c) ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, cell);
    for (int r = 0; r < rows; ++r) {
        ImGui::TableNextRow();
        for (int c = 0; c < columns; ++c) {
            ImGui::TableSetColumnIndex(c);
            const int item = r + c * rows;
            if (item >= count) continue;
            const int b = kPsxGamepadBindOrder[item];
            ImGui::PushID(b);
            draw(b);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

void pad_mode(LauncherModel* m, const LauncherTheme* th, int p) {
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::TextColored(vec(th->highlight), "GAMEPAD BINDINGS - PLAYER %d", p + 1);
    ImGui::Spacing();
    const float w = label_width(m);
    const int columns = cfg_binds_columns(avail, w + kPadCell);
    const bool waiting = waiting_release(m, p);
    bind_table(m, "psx_pad_binds", w + kPadCell, columns, [&](int b) {
        name_cell(m, th, b, w);
        const bool live = pad_capture_on(m) && m->capture_button == b;
        const char* text = m->bind_labels[p][b][1][0] != '\0' ? m->bind_labels[p][b][1] : "(unbound)";
        if (live) {
            push_accent(th);
            text = waiting ? "[ release button... ]" : "[ press a button... ]";
        }
        if (centered_button("##pad", text, 140.0f, ImGui::GetFrameHeight())) {
            m->map_all = false;
            launcher_model_begin_pad_capture(m, b);
        }
        if (live) ImGui::PopStyleColor(3);
    });
    ImGui::Spacing();
    if (ImGui::Button("Map All Bindings")) launcher_model_begin_map_all(m);
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) launcher_binds_reset_player(m, p + 1);
    const float right = ImGui::GetWindowContentRegionMax().x;
    if (avail >= 620.0f) {
        ImGui::SameLine(right - 120.0f);
    }
    if (ImGui::Button("Save Profile", ImVec2(120.0f, 0.0f))) {
        if (launcher_binds_save_psx_gamepad(m, p + 1) != 0) s_saved_until = ImGui::GetTime() + kSavedNotice;
    }
    if (pad_capture_on(m)) {
        const char* suffix = m->map_all ? kMapAllSuffix : "";
        if (waiting) {
            ImGui::TextColored(vec(th->warn), "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
        } else {
            ImGui::TextColored(vec(th->warn), "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                               button_name(m, m->capture_button), suffix);
        }
    }
    if (launcher_binds_pads_unsaved() == 0 && ImGui::GetTime() < s_saved_until) {
        ImGui::TextColored(vec(th->highlight), "%s", "Input Profile Saved!");
    }
    if (launcher_binds_pads_unsaved() != 0) {
        unsaved_note(th, "Gamepad bindings not saved: input.ini could not be written",
                     launcher_binds_pads_unsaved_reason());
    }
}

void key_button(LauncherModel* m, const LauncherTheme* th, int p, int b, int slot) {
    ImGui::PushID(slot);
    const char* shown = m->bind_labels[p][b][slot == 0 ? 0 : 2];
    const char* bound_text = shown[0] != '\0' ? shown : "(unbound)";  // what the tooltip names
    const char* text = bound_text;
    const bool bound = std::strcmp(bound_text, "(unbound)") != 0;
    const bool live = key_capture_on(m) && m->capture_button == b && (m->capture_second_slot ? 1 : 0) == slot;
    char others[160] = "";
    const int twins = bound ? cfg_binds_key_twins(m, p, b, slot, others, sizeof others) : 0;
    int pushed = 0;
    if (live) {
        push_accent(th);
        pushed += 3;
        text = "[ press... ]";
    } else if (!bound && slot == 1) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(th->text_muted));
        ++pushed;
        text = "-";
    } else if (twins > 0) {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(th->warn));
        ++pushed;
    }
    if (centered_button("##key", text, 112.0f, ImGui::GetFrameHeight())) {
        m->map_all = false;
        launcher_model_begin_capture_slot(m, b, slot);
    }
    ImGui::PopStyleColor(pushed);
    if (!m->capture_active && bound && ImGui::IsItemHovered() && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        launcher_binds_set_button_slot(m, p + 1, b, slot, 0);
    }
    if (!live && ImGui::IsItemHovered()) {
        const char* which = slot == 0 ? "Primary" : "Alternate";
        if (twins > 0) {
            ImGui::SetTooltip(
                "%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), right-click to clear", which,
                bound_text, others);
        } else {
            ImGui::SetTooltip("%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which,
                              bound_text);
        }
    }
    ImGui::PopID();
}

void key_mode(LauncherModel* m, const LauncherTheme* th, int p) {
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::TextColored(vec(th->highlight), "KEYBOARD BINDINGS - PLAYER %d", p + 1);
    const char* hint = "(click to rebind, right-click to clear; yellow = bound more than once)";
    if (ImGui::CalcTextSize(hint).x + 16.0f <= avail) {
        ImGui::SameLine();
        ImGui::TextColored(vec(th->text_muted), "  %s", hint);
    } else {
        ImGui::PushStyleColor(ImGuiCol_Text, vec(th->text_muted));
        ImGui::TextWrapped("%s", hint);
        ImGui::PopStyleColor();
    }
    ImGui::Spacing();
    const float w = label_width(m);
    const int columns = cfg_binds_columns(avail, w + kKeyCell);
    bind_table(m, "psx_key_binds", w + kKeyCell, columns, [&](int b) {
        name_cell(m, th, b, w);
        key_button(m, th, p, b, 0);
        ImGui::SameLine(0.0f, 6.0f);
        key_button(m, th, p, b, 1);
    });
    ImGui::Spacing();
    if (ImGui::Button("Map All Bindings")) launcher_model_begin_map_all(m);
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) launcher_binds_reset_player(m, p + 1);
    draw_psx_kb_profile_row(m, th, p);
    const float load_width = vui_fit_width("Load from file", 140.0f);
    const float load_x = ImGui::GetWindowContentRegionMax().x - load_width;
    ImGui::SameLine();
    if (ImGui::GetCursorPosX() > load_x) ImGui::NewLine();
    ImGui::SetCursorPosX(load_x);
    if (ImGui::Button("Load from file", ImVec2(load_width, 0.0f))) {
        ui_pick_file(m, "Load keyboard profile", {"*.ini"}, "Keybinds profile (*.ini)", [m, p](const char* path) {
            if (path == nullptr) return;
            const int loaded = launcher_binds_load_psx_keyboard(m, p + 1, path);
            s_loaded_ok = loaded > 0;
            // A write failure shows as the key-binding notice below.
            s_loaded_until = loaded < 0 ? -1.0 : ImGui::GetTime() + kLoadedNotice;
        });
    }
    if (key_capture_on(m)) {
        ImGui::TextColored(vec(th->warn), "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                           m->capture_second_slot ? "an alternate key / mouse button" : "a key",
                           button_name(m, m->capture_button), m->map_all ? kMapAllSuffix : "");
    }
    bool failure = false;
    if (const char* message = kb_profile_row_message(&failure)) {
        ImGui::TextColored(vec(failure ? th->warn : th->highlight), "%s", message);
    }
    if (ImGui::GetTime() < s_loaded_until) {
        if (s_loaded_ok) {
            ImGui::TextColored(vec(th->highlight), "%s", "Input Profile Loaded!");
        } else {
            ImGui::TextColored(vec(th->warn), "%s", "Not a keybinds profile; keys unchanged.");
        }
    }
    if (launcher_binds_keys_unsaved() != 0) {
        unsaved_note(th, "Key bindings not saved: keybinds.ini could not be written",
                     launcher_binds_keys_unsaved_reason());
        // The keys shown are kept in memory: once the cause is mended they can still reach the file.
        if (ImGui::Button("Save Again")) launcher_binds_save_psx_keyboard(m, p + 1);
    }
}

bool is_psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0 &&
           m->profile->buttons != nullptr;
}

}  // namespace

int cfg_binds_columns(float available, float cell) {
    const int n = static_cast<int>(std::floor((available + 6.0f) / cell));
    return n < 1 ? 1 : n > 3 ? 3 : n;
}

namespace {

// The d-pad direction and the left stick's matching direction (Up and LS Up, ...) are one direction
// of the pad: a key on both, as the defaults put the arrow keys, is no double binding.
bool same_direction(int a, int b) { return (a < 4 && b == a + 16) || (b < 4 && a == b + 16); }

}  // namespace

int cfg_binds_key_twins(const LauncherModel* m, int player, int button, int slot, char* others, int size) {
    if (player < 0 || player > 7) return 0;
    const char(*labels)[4][32] = m->bind_labels[player];
    const char* text = labels[button][slot == 0 ? 0 : 2];
    const int buttons = button_count(m);
    int count = 0;
    for (int b = 0; b < buttons; ++b) {
        if (same_direction(b, button)) continue;
        count += std::strcmp(labels[b][0], text) == 0 ? 1 : 0;
        count += std::strcmp(labels[b][2], text) == 0 ? 1 : 0;
    }
    if (count < 2) return 0;
    if (others != nullptr && size > 0) {
        others[0] = '\0';
        for (int b = 0; b < buttons; ++b) {
            // A button counts once, whichever of its slots holds the text; the cell's own button is left out.
            if (b == button || same_direction(b, button) || (std::strcmp(labels[b][0], text) != 0 && std::strcmp(labels[b][2], text) != 0)) continue;
            const char* name = button_name(m, b);
            const size_t used = std::strlen(others);
            const size_t need = std::strlen(name) + (used > 0 ? 2 : 0);
            if (used + need > static_cast<size_t>(size - 1)) break;
            std::snprintf(others + used, static_cast<size_t>(size) - used, "%s%s", used > 0 ? ", " : "", name);
        }
    }
    return count - 1;
}

void cfg_card_binds(LauncherModel* m, const LauncherTheme* th, int player) {
    if (m == nullptr || th == nullptr || player < 0 || player > 7 || m->profile == nullptr) return;
    if (m->game != nullptr && m->game->hide_bindings_card != 0) return;
    if (!is_psx(m)) {
        const unsigned key = begin_fit_child("cfg_binds", 0.0f, true, 0);
        cfg_card_binds_family(m, th, player);
        end_fit_child(key);
        return;
    }
    launcher_binds_refresh(m);  // the labels follow what the stores hold now
    const unsigned key = begin_fit_child("cfg_binds", 0.0f, true, 0);
    if (m->settings.source[player] == kGamepadSource && m->settings.gamepad_guid[player][0] != '\0') {
        pad_mode(m, th, player);
    } else {
        key_mode(m, th, player);
    }
    end_fit_child(key);
}
