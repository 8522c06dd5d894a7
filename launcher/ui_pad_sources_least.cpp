// Stand-in until the input sources and pad modes are built: the source entries offer none, the
// keyboard and the pointer devices (no gamepad list), the pad-mode choosers list the profile's modes,
// and the local netplay seat is 0 (no netplay table in this program).
#include "launcher/ui_pad_sources_least.h"

#include <imgui.h>

#include <cstring>

#include "launcher/controller_ops.h"
#include "launcher/launcher_binds.h"
#include "launcher/launcher_i18n.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/system_profiles.h"

namespace {

bool psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

void choose(LauncherModel* m, int player, int form, int code) {
    if (form == 1) {
        launcher_model_set_primary_source(m, code, 0, nullptr, nullptr);
    } else {
        launcher_model_set_source(m, player, code, 0, nullptr, nullptr);
    }
    if (psx(m) || code >= 3) launcher_binds_refresh(m);
}

struct ModeEntry {
    int code;
    const char* label;
};

int mode_options(const LauncherModel* m, ModeEntry* out) {
    if (psx(m) && m->game != nullptr && m->game->analog_allowed == 0) {
        const int policy = m->game->analog_policy;
        out[0] = {policy, policy == 2 ? "D-Pad" : policy == 1 ? "Analog" : "NeGcon"};
        return 1;
    }
    int n = 0;
    if (m->profile != nullptr && m->profile->pad_modes != nullptr && m->profile->pad_mode_count >= 1) {
        for (int i = 0; i < m->profile->pad_mode_count && n < 8; ++i) {
            out[n++] = {m->profile->pad_modes[i].id, m->profile->pad_modes[i].name};
        }
        if (launcher_model_negcon_mode_available(m) != 0 && n < 8) out[n++] = {3, "NeGcon"};
        return n;
    }
    out[n++] = {1, "Analog"};
    out[n++] = {2, "D-Pad"};
    if (launcher_model_negcon_mode_available(m) != 0) out[n++] = {3, "NeGcon"};
    return n;
}

bool keyboard_fallback(const LauncherModel* m, int player) {
    return m->settings.source[player] == 1 &&
           (m->profile == nullptr || m->profile->pad_modes == nullptr || m->profile->pad_mode_count < 1);
}

}  // namespace

void draw_source_selectables(LauncherModel* m, int player, int form) {
    if (player < 0 || player > 7) return;
    const bool paired = form == 1 && launcher_model_mouse_pair_port(m) != 0;
    const int source = m->settings.source[player];
    if (ImGui::Selectable(launcher_i18n_text("None"), !paired && source == 0)) choose(m, player, form, 0);
    if (ImGui::Selectable(launcher_i18n_text("Keyboard"), !paired && source == 1)) choose(m, player, form, 1);
    if (form == 2) return;
    bool other_pointer = false;
    for (int i = 0; i < launcher_model_visible_player_count(m); ++i) {
        if (i != player && launcher_model_source_is_pointer(m->settings.source[i]) != 0) other_pointer = true;
    }
    ImGui::BeginDisabled(other_pointer);
    if (launcher_model_mouse_source_available(m) != 0 &&
        ImGui::Selectable(launcher_i18n_text("PS1 Mouse"), paired || source == 3)) {
        choose(m, player, form, 3);
    }
    if (launcher_model_guncon_source_available(m) != 0 &&
        ImGui::Selectable(launcher_i18n_text("GunCon"), !paired && source == 4)) {
        choose(m, player, form, 4);
    }
    ImGui::EndDisabled();
}

void pad_mode_combo(LauncherModel* m, int player, float width, bool enabled, bool show) {
    if (player < 0 || player > 7) return;
    ModeEntry modes[9];
    const int n = mode_options(m, modes);
    const bool fallback = keyboard_fallback(m, player);
    int current = m->settings.pad_mode[player];
    if (fallback && current == 1) current = 2;
    const char* preview = "\xE2\x80\x94";
    if (show && launcher_model_source_is_pointer(m->settings.source[player]) == 0) {
        for (int i = 0; i < n; ++i) {
            if (modes[i].code == current) preview = modes[i].label;
        }
    }
    ImGui::BeginDisabled(!enabled);
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##padtype", preview)) {
        for (int i = 0; i < n; ++i) {
            ImGui::BeginDisabled(fallback && modes[i].code == 1);
            if (ImGui::Selectable(modes[i].label, modes[i].code == current)) {
                launcher_model_set_pad_mode(m, player, modes[i].code);
            }
            ImGui::EndDisabled();
            if (modes[i].code == current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

void pad_mode_selector(LauncherModel* m, const LauncherTheme* th, int player, float width) {
    if (player < 0 || player > 7) return;
    ModeEntry modes[9];
    const int n = mode_options(m, modes);
    const bool fallback = keyboard_fallback(m, player);
    const int stored = m->settings.pad_mode[player];
    const char* note = launcher_model_analog_note(m);
    const int current = fallback && note != nullptr && note[0] != '\0' && stored == 1 ? 2 : stored;
    const float w = (width - 4.0f * static_cast<float>(n - 1)) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        ImGui::PushID(i);
        if (i > 0) ImGui::SameLine(0.0f, 4.0f);
        const bool greyed = fallback && modes[i].code == 1;
        const bool on = modes[i].code == current;
        const ZuzColor& fill = on ? th->accent : th->control;
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(fill.r, fill.g, fill.b, fill.a));
        const ZuzColor& hover = greyed ? th->control : (on ? th->accent : th->control_hover);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(hover.r, hover.g, hover.b, hover.a));
        const ZuzColor& ink = greyed ? th->text_muted : (on ? th->on_accent : th->text);
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(ink.r, ink.g, ink.b, ink.a));
        if (ImGui::Button(modes[i].label, ImVec2(w, 28.0f)) && !greyed) {
            launcher_model_set_pad_mode(m, player, modes[i].code);
        }
        ImGui::PopStyleColor(3);
        ImGui::PopID();
    }
    if (m->settings.source[player] == 2 && stored == 1 && note != nullptr && note[0] != '\0') {
        ImGui::TextWrapped("%s", note);
    }
}

int np_guess_local_seat(const LauncherModel*) { return 0; }
