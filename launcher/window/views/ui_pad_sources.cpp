// Input-source entries (none, keyboard, pointer devices, gamepads) and the pad-mode choosers.
#include "launcher/window/views/ui_pad_sources.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>

#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/snes_gamepad_map.h"
#include "launcher/window/launcher_gamepad.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/ui_input.h"

namespace {

constexpr int kMaxChoices = 32;
constexpr const char* kNegconTip =
    "Namco neGcon for racing games. Twist: left stick. I / II: right / left trigger (or Cross / Square). A: "
    "Circle. B: Triangle. R: R1. L: L1.";

bool profile_is(const LauncherModel* m, const char* id) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, id) == 0;
}

void copy_text(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text != nullptr ? text : ""); }

const char* shown_label(const char* label) {
    return label[0] == '\0' || std::strcmp(label, "Gamepad") == 0 ? "Controller" : label;
}

bool listed(const PadChoice* list, int n, const char* guid) {
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(list[i].guid, guid) == 0) return true;
    }
    return false;
}

// Appends an entry unless its GUID is empty, already listed or the list is full.
void add_choice(PadChoice* out, int* n, const char* guid, const char* label, int instance, bool connected) {
    if (guid == nullptr || guid[0] == '\0' || *n >= kMaxChoices || listed(out, *n, guid)) return;
    PadChoice& c = out[(*n)++];
    copy_text(c.guid, sizeof c.guid, guid);
    copy_text(c.label, sizeof c.label, shown_label(label != nullptr ? label : ""));
    c.instance = instance;
    c.connected = connected;
}

const LauncherGamepadInfo* connected_with(const LauncherGamepadInfo* pads, int count, const char* guid) {
    for (int i = 0; i < count; ++i) {
        if (guid[0] != '\0' && std::strcmp(pads[i].guid, guid) == 0) return &pads[i];
    }
    return nullptr;
}

void choose(LauncherModel* m, int player, int form, int code, int instance, const char* label, const char* guid) {
    if (form == 1) {
        launcher_model_set_primary_source(m, code, instance, label, guid);
    } else {
        launcher_model_set_source(m, player, code, instance, label, guid);
    }
}

// Another visible player's gamepad holds this entry.
bool held_elsewhere(const LauncherModel* m, int player, const PadChoice& c) {
    const bool psx = profile_is(m, "psx");
    for (int i = 0; i < launcher_model_visible_player_count(m); ++i) {
        if (i == player || m->settings.source[i] != 2) continue;
        const int stored = m->settings.gamepad_slot[i];
        if (!psx && c.connected && stored != 0) {
            if (stored == c.instance + 1) return true;
        } else if (std::strcmp(m->settings.gamepad_guid[i], c.guid) == 0) {
            return true;
        }
    }
    return false;
}

bool choice_selected(const LauncherModel* m, int player, bool paired, const PadChoice& c) {
    if (paired || m->settings.source[player] != 2) return false;
    const int stored = m->settings.gamepad_slot[player];
    if (!profile_is(m, "psx") && c.connected && stored != 0) return stored == c.instance + 1;
    const char* guid = m->settings.gamepad_guid[player];
    return guid[0] != '\0' && std::strcmp(guid, c.guid) == 0;
}

void after_pad_choice(LauncherModel* m, int player) {
    if (profile_is(m, "psx")) launcher_binds_apply_psx_pad_profile(m, player);
    if (profile_is(m, "snes")) launcher_binds_apply_snes_pad_profile(m, player + 1);
    if (profile_is(m, "psx") || profile_is(m, "snes") || profile_is(m, "n64")) launcher_binds_refresh(m);
}

// NES: the connected pads only.
void nes_entries(LauncherModel* m, int player, int form, const LauncherGamepadInfo* pads, int count) {
    if (count == 0) {
        ImGui::BeginDisabled();
        ImGui::Selectable(launcher_i18n_text("(no gamepad connected)"), false);
        ImGui::EndDisabled();
        return;
    }
    const int stored = m->settings.gamepad_slot[player];
    for (int i = 0; i < count; ++i) {
        ImGui::PushID(i);
        const bool on = m->settings.source[player] == 2 &&
                        (stored != 0 ? stored == static_cast<int>(pads[i].id) + 1
                                     : std::strcmp(m->settings.gamepad_guid[player], pads[i].guid) == 0);
        if (ImGui::Selectable(pads[i].name, on)) {
            choose(m, player, form, 2, static_cast<int>(pads[i].id), pads[i].name, pads[i].guid);
        }
        ImGui::PopID();
    }
}

void pointer_entries(LauncherModel* m, int player, int form, bool paired) {
    const int source = m->settings.source[player];
    bool other_pointer = false;
    for (int i = 0; i < launcher_model_visible_player_count(m); ++i) {
        if (i != player && launcher_model_source_is_pointer(m->settings.source[i]) != 0) other_pointer = true;
    }
    bool drawn = false;
    bool hovered = false;
    ImGui::BeginDisabled(other_pointer);
    if (launcher_model_mouse_source_available(m) != 0) {
        if (ImGui::Selectable(launcher_i18n_text("PS1 Mouse"), paired || source == 3)) {
            choose(m, player, form, 3, 0, nullptr, nullptr);
            launcher_binds_refresh(m);
        }
        drawn = true;
        hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    }
    if (launcher_model_guncon_source_available(m) != 0) {
        if (ImGui::Selectable(launcher_i18n_text("GunCon"), !paired && source == 4)) {
            choose(m, player, form, 4, 0, nullptr, nullptr);
            launcher_binds_refresh(m);
        }
        drawn = true;
        hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    }
    ImGui::EndDisabled();
    if (drawn && hovered) {
        ImGui::SetTooltip("%s", "Native pointer device. GunCon buttons use keybinds.ini [guncon]; W defaults to an "
                                "off-screen shot.");
    }
}

bool keyboard_fallback(const LauncherModel* m, int player) {
    return m->settings.source[player] == 1 &&
           (m->profile == nullptr || m->profile->pad_modes == nullptr || m->profile->pad_mode_count < 1);
}

}  // namespace

int pad_source_choices(const LauncherModel* m, int player, const LauncherGamepadInfo* pads, int count,
                       PadChoice* out) {
    if (m == nullptr || out == nullptr || player < 0 || player > 7) return 0;
    if (pads == nullptr) count = 0;
    int n = 0;
    if (profile_is(m, "psx")) {
        const int known = launcher_binds_psx_known_count();
        for (int k = 0; k < known; ++k) {
            char known_guid[40];
            char known_name[64];
            if (launcher_binds_psx_known_at(k, known_guid, sizeof known_guid, known_name, sizeof known_name) == 0) continue;
            const LauncherGamepadInfo* pad = connected_with(pads, count, known_guid);
            const bool live_name = pad != nullptr && launcher_binds_psx_name_is_custom(known_guid) == 0 &&
                                   pad->name[0] != '\0' && std::strcmp(pad->name, "Gamepad") != 0;
            add_choice(out, &n, known_guid, live_name ? pad->name : known_name,
                       pad != nullptr ? static_cast<int>(pad->id) : -1, pad != nullptr);
        }
        const char* guid = m->settings.gamepad_guid[player];
        if (m->settings.source[player] == 2) {
            const LauncherGamepadInfo* pad = connected_with(pads, count, guid);
            add_choice(out, &n, guid, m->gamepad_name[player],
                       pad != nullptr ? static_cast<int>(pad->id) : m->settings.gamepad_slot[player] - 1, pad != nullptr);
        }
        for (int i = 0; i < count; ++i) add_choice(out, &n, pads[i].guid, pads[i].name, static_cast<int>(pads[i].id), true);
        return n;
    }
    for (int i = 0; i < count && n < kMaxChoices; ++i) {
        if (pads[i].guid[0] == '\0') continue;
        int earlier = 0;
        for (int j = 0; j < i; ++j) earlier += std::strcmp(pads[j].guid, pads[i].guid) == 0 ? 1 : 0;
        PadChoice& c = out[n++];
        copy_text(c.guid, sizeof c.guid, pads[i].guid);
        char label[64];
        if (earlier > 0) {
            std::snprintf(label, sizeof label, "%s (%d)", pads[i].name, earlier + 1);
        } else {
            copy_text(label, sizeof label, pads[i].name);
        }
        copy_text(c.label, sizeof c.label, shown_label(label));
        c.instance = static_cast<int>(pads[i].id);
        c.connected = true;
    }
    return n;
}

int pad_mode_options(const LauncherModel* m, PadModeOpt* out) {
    if (m == nullptr || out == nullptr) return 0;
    if (profile_is(m, "psx") && m->game != nullptr && m->game->analog_allowed == 0) {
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

void draw_source_selectables(LauncherModel* m, int player, int form) {
    if (m == nullptr || player < 0 || player > 7) return;
    const bool paired = form == 1 && launcher_model_mouse_pair_port(m) != 0;
    const bool psx = profile_is(m, "psx");
    const int source = m->settings.source[player];
    if (ImGui::Selectable(launcher_i18n_text("None"), !paired && source == 0)) {
        choose(m, player, form, 0, 0, nullptr, nullptr);
        if (psx) launcher_binds_refresh(m);
    }
    if (player == 0 && form == 0 && m->game != nullptr && m->game->keyboard_mouse_offered != 0) {
        const bool mouse = m->settings.keyboard_mouse != 0;
        if (ImGui::Selectable(launcher_i18n_text("Keyboard + Mouse"), source == 1 && mouse)) {
            launcher_model_set_mouse_source(m, 1);
        }
        if (ImGui::Selectable(launcher_i18n_text("Keyboard"), source == 1 && !mouse)) launcher_model_set_mouse_source(m, 0);
    } else if (ImGui::Selectable(launcher_i18n_text("Keyboard"), !paired && source == 1)) {
        choose(m, player, form, 1, 0, nullptr, nullptr);
        if (psx) launcher_binds_refresh(m);
    }
    const LauncherGamepadInfo* pads = nullptr;
    const int count = launcher_input_polled_pads(&pads);
    if (profile_is(m, "nes")) {
        nes_entries(m, player, form, pads, count);
        return;
    }
    if (form != 2) pointer_entries(m, player, form, paired);
    PadChoice choices[kMaxChoices];
    const int n = pad_source_choices(m, player, pads, count, choices);
    for (int i = 0; i < n; ++i) {
        const PadChoice& c = choices[i];
        ImGui::PushID(i);
        char text[96];
        if (c.connected) {
            copy_text(text, sizeof text, c.label);
        } else {
            std::snprintf(text, sizeof text, "%s %s", c.label, launcher_i18n_text("(disconnected)"));
        }
        const bool held = held_elsewhere(m, player, c);
        ImGui::BeginDisabled(held);
        if (ImGui::Selectable(text, choice_selected(m, player, paired, c)) && !held) {
            choose(m, player, form, 2, c.instance, c.label, c.guid);
            after_pad_choice(m, player);
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    }
    if (n == 0) {
        ImGui::BeginDisabled();
        ImGui::Selectable(launcher_i18n_text("(no gamepad connected)"), false);
        ImGui::EndDisabled();
    }
}

void pad_mode_combo(LauncherModel* m, int player, float width, bool enabled, bool show) {
    if (m == nullptr || player < 0 || player > 7) return;
    PadModeOpt modes[9];
    const int n = pad_mode_options(m, modes);
    const bool fallback = keyboard_fallback(m, player);
    int current = m->settings.pad_mode[player];
    if (fallback && current == 1) current = 2;
    const char* preview = "\xE2\x80\x94";
    if (show && launcher_model_source_is_pointer(m->settings.source[player]) == 0) {
        for (int i = 0; i < n; ++i) {
            if (modes[i].mode == current) preview = modes[i].label;
        }
    }
    ImGui::BeginDisabled(!enabled);
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##padtype", preview)) {
        for (int i = 0; i < n; ++i) {
            ImGui::BeginDisabled(fallback && modes[i].mode == 1);
            if (ImGui::Selectable(modes[i].label, modes[i].mode == current)) {
                launcher_model_set_pad_mode(m, player, modes[i].mode);
            }
            ImGui::EndDisabled();
            if (modes[i].mode == 3 && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text(kNegconTip));
            if (modes[i].mode == current) ImGui::SetItemDefaultFocus();
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

void pad_mode_selector(LauncherModel* m, const LauncherTheme* th, int player, float width) {
    if (m == nullptr || th == nullptr || player < 0 || player > 7) return;
    PadModeOpt modes[9];
    const int n = pad_mode_options(m, modes);
    const bool fallback = keyboard_fallback(m, player);
    const int stored = m->settings.pad_mode[player];
    const char* note = launcher_model_analog_note(m);
    const int current = fallback && note != nullptr && note[0] != '\0' && stored == 1 ? 2 : stored;
    const float w = (width - 4.0f * static_cast<float>(n - 1)) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
        ImGui::PushID(i);
        if (i > 0) ImGui::SameLine(0.0f, 4.0f);
        const bool greyed = fallback && modes[i].mode == 1;
        const bool on = modes[i].mode == current;
        // The greyed analog button keeps the frame colour even when it is the stored mode.
        const ZuzColor& fill = greyed ? th->control : on ? th->accent : th->control;
        const ZuzColor& hover = greyed ? th->control : on ? th->accent : th->control_hover;
        const ZuzColor& press = greyed ? th->control : th->accent;
        const ZuzColor& ink = greyed ? th->text_muted : on ? th->on_accent : th->text;
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(fill.r, fill.g, fill.b, fill.a));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(hover.r, hover.g, hover.b, hover.a));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(press.r, press.g, press.b, press.a));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(ink.r, ink.g, ink.b, ink.a));
        if (ImGui::Button(modes[i].label, ImVec2(w, 28.0f)) && !greyed) {
            launcher_model_set_pad_mode(m, player, modes[i].mode);
        }
        ImGui::PopStyleColor(4);
        if (modes[i].mode == 3 && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text(kNegconTip));
        ImGui::PopID();
    }
    if (m->settings.source[player] == 2 && stored == 1 && note != nullptr && note[0] != '\0') {
        ImGui::TextWrapped("%s", note);
    }
}
