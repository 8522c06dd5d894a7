// The hotkeys panel: the launcher's global hotkeys the game uses, rebound by capture; chord chips on
// the PlayStation profile, one binding button elsewhere.
#include "launcher/window/views/ui_hotkeys.h"

#include <imgui.h>

#include <cmath>
#include <cstring>
#include <string>

#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"
#include "launcher/window/ui_widgets.h"
#include "launcher/model/system_profiles.h"

namespace {

constexpr float kChipHeight = 26.0f;
int s_hotkey_cols = 0;

ImVec4 colour(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

const char* tr(const char* text) { return launcher_i18n_text(text); }

bool is_psx(const LauncherModel* m) {
    return m->profile != nullptr && m->profile->id != nullptr && std::strcmp(m->profile->id, "psx") == 0;
}

// The row's name: on the PlayStation, Open launcher's keys open the in-game menu, so the row says so.
const char* hotkey_label(const LauncherModel* m, int hotkey) {
    return hotkey == 16 && is_psx(m) ? "In-game menu" : launcher_hotkey_name(hotkey);
}

bool capturing(const LauncherModel* m, int hotkey) { return m->hotkey_capture && m->hotkey_index == hotkey; }

// The last other enabled hotkey holding a chord equal to this one; -1 when none.
int chord_conflict(LauncherModel* m, uint32_t mask, int hotkey, const char* chord) {
    int found = -1;
    for (int other = 0; other < kLauncherHotkeyCount; ++other) {
        if (other == hotkey || (mask & (1u << other)) == 0) continue;
        char chords[4][64];
        const int n = launcher_binds_hotkey_slots(m, other, chords);
        for (int j = 0; j < n; ++j) {
            if (launcher_binds_hotkeys_equal(chords[j], chord)) found = other;
        }
    }
    return found;
}

// A 26 x 26 button with a glyph centred on whole pixels; true when clicked while enabled.
bool glyph_button(const char* scope, const char* glyph, bool enabled, const char* disabled_tip, const LauncherTheme* th) {
    ImGui::PushID(scope);
    if (!enabled) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.5f);
    const bool clicked = ImGui::Button("##glyph", ImVec2(kChipHeight, kChipHeight)) && enabled;
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 size = ImGui::CalcTextSize(glyph);
    ImGui::GetWindowDrawList()->AddText(
        ImVec2(std::floor(a.x + (kChipHeight - size.x) / 2), std::floor(a.y + (kChipHeight - size.y) / 2)),
        ImGui::ColorConvertFloat4ToU32(colour(th->text)), glyph);
    if (!enabled) {
        ImGui::PopStyleVar();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tr(disabled_tip));
    }
    ImGui::PopID();
    return clicked;
}

// Puts the next item of `width` beside the last one when it fits before the cell's right edge,
// else on a new line.
void next_in_cell(float right, float width) {
    if (ImGui::GetItemRectMax().x + 4.0f + width <= right) ImGui::SameLine(0.0f, 4.0f);
}

void psx_cell(LauncherModel* m, const LauncherTheme* th, uint32_t mask, int i) {
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    ImGui::TextUnformatted(tr(hotkey_label(m, i)));
    char chords[4][64];
    const int n = launcher_binds_hotkey_slots(m, i, chords);
    const float w = launcher_hotkey_chip_width(n);
    for (int j = 0; j < (n > 1 ? n : 1); ++j) {
        const bool live = capturing(m, i) && launcher_hotkey_capture_slot() == j;
        const char* text = live ? tr("[ press... ]") : j < n ? chords[j] : tr("(unbound)");
        // A chip is never narrower than its chord: a long one widens it, and chips that no longer
        // fit the cell go on to the next line.
        const float chip = std::fmax(w, ImGui::CalcTextSize(text).x + 2.0f * ImGui::GetStyle().FramePadding.x);
        if (j > 0) next_in_cell(right, chip);
        ImGui::PushID(j);
        const int conflict = j < n ? chord_conflict(m, mask, i, chords[j]) : -1;
        if (conflict >= 0) ImGui::PushStyleColor(ImGuiCol_Text, colour(th->warn));
        if (centered_button("chip", text, chip, kChipHeight)) {
            launcher_model_begin_hk_capture(m, i);
            launcher_hotkey_set_capture_slot(j);
        }
        if (conflict >= 0) {
            ImGui::PopStyleColor();
            if (ImGui::IsItemHovered()) ImGui::SetTooltip(tr("Also assigned to %s"), tr(hotkey_label(m, conflict)));
        }
        ImGui::PopID();
    }
    next_in_cell(right, 2.0f * kChipHeight + 4.0f);  // the add and remove buttons stay together
    if (glyph_button("hk_add", "+", n <= 3, "Up to four keys for this action.", th)) {
        launcher_model_begin_hk_capture(m, i);
        launcher_hotkey_set_capture_slot(n);
    }
    ImGui::SameLine(0.0f, 4.0f);
    if (glyph_button("hk_del", "-", n >= 2, "The default binding can only be changed, not removed.", th)) {
        launcher_binds_set_hotkey_slot(m, i, n - 1, 0, 0);
        launcher_model_cancel_hk_capture(m);
    }
    ImGui::Spacing();
}

void psx_table(LauncherModel* m, const LauncherTheme* th, uint32_t mask) {
    if (s_hotkey_cols == 0) s_hotkey_cols = launcher_hotkey_columns(ImGui::GetContentRegionAvail().x);
    if (!ImGui::BeginTable("psx_hotkeys", s_hotkey_cols)) return;
    for (int i = 0; i < kLauncherHotkeyCount; ++i) {
        if ((mask & (1u << i)) == 0) continue;
        ImGui::TableNextColumn();
        ImGui::PushID(i);
        psx_cell(m, th, mask, i);
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void other_table(LauncherModel* m, const LauncherTheme* th, uint32_t mask) {
    int cols = static_cast<int>(ImGui::GetContentRegionAvail().x / 280.0f);
    cols = cols < 1 ? 1 : cols > 3 ? 3 : cols;
    float label = 0.0f;
    for (int i = 0; i < kLauncherHotkeyCount; ++i) {
        if ((mask & (1u << i)) != 0) label = std::fmax(label, ImGui::CalcTextSize(tr(hotkey_label(m, i))).x);
    }
    label += 16.0f;
    if (!ImGui::BeginTable("hk", cols)) return;
    for (int j = 0; j < kLauncherHotkeyCount; ++j) {
        if ((mask & (1u << j)) == 0) continue;
        ImGui::TableNextColumn();
        ImGui::PushID(j);
        const char* name = tr(hotkey_label(m, j));
        ImGui::AlignTextToFramePadding();
        ImGui::TextColored(colour(th->text_muted), "%s", name);
        ImGui::SameLine(0.0f, label - ImGui::CalcTextSize(name).x);
        const bool live = capturing(m, j);
        const char* text = live ? tr("[ press... ]") : launcher_hotkey_text(m, j);
        int twin = -1;
        if (!live && std::strcmp(text, "(unbound)") != 0) {
            for (int o = 0; o < kLauncherHotkeyCount; ++o) {
                if (o != j && (mask & (1u << o)) != 0 && std::strcmp(launcher_hotkey_text(m, o), text) == 0) twin = o;
            }
        }
        if (live) ImGui::PushStyleColor(ImGuiCol_Button, colour(th->accent));
        if (twin >= 0) ImGui::PushStyleColor(ImGuiCol_Text, colour(th->warn));
        if (centered_button("bind", text, 130.0f, kChipHeight)) {
            launcher_model_begin_hk_capture(m, j);
        }
        if (twin >= 0) {
            ImGui::PopStyleColor();
            if (ImGui::IsItemHovered()) ImGui::SetTooltip(tr("Also assigned to %s"), tr(hotkey_label(m, twin)));
        }
        if (live) ImGui::PopStyleColor();
        ImGui::PopID();
    }
    ImGui::EndTable();
}

}  // namespace

uint32_t launcher_hotkey_enabled_mask(const LauncherModel* m) {
    uint32_t mask = m->profile != nullptr ? static_cast<uint32_t>(m->profile->hotkey_mask) : 0x7FFu;
    if (m->game != nullptr && m->game->solar_offered != 0) mask |= 0x3800u;
    if (m->game != nullptr && m->game->open_launcher_hotkey_offered != 0) mask |= 1u << 16;
    return mask;
}

int launcher_hotkey_columns(float width) {
    const int k = static_cast<int>(std::floor(width / 300.0f));
    return k < 1 ? 1 : k > 3 ? 3 : k;
}

float launcher_hotkey_chip_width(int n) {
    if (n < 2) return 150.0f;
    const float w = (240.0f - 4.0f * static_cast<float>(n - 1)) / static_cast<float>(n);
    return w < 104.0f ? w : 104.0f;
}

extern "C" void panel_hotkeys_draw(LauncherModel* m, const LauncherTheme* th) {
    if (m == nullptr || th == nullptr) return;
    const bool psx = is_psx(m);
    const uint32_t mask = launcher_hotkey_enabled_mask(m);
    float width = ImGui::GetContentRegionAvail().x;
    if (psx) {
        s_hotkey_cols = launcher_hotkey_columns(width);
        width = static_cast<float>(s_hotkey_cols) * 300.0f + 26.0f;
    }
    const unsigned child = begin_fit_child("hotkeys", width, true, 0);
    eyebrow_tracked(tr("HOTKEYS"));
    if (ImGui::Button(tr("Reset hotkeys to defaults"))) launcher_binds_reset_hotkeys(m, mask);
    ImGui::Spacing();
    if (psx) {
        psx_table(m, th, mask);
    } else {
        other_table(m, th, mask);
    }
    if (launcher_binds_hotkeys_unsaved() != 0) {
        const char* reason = launcher_binds_hotkeys_unsaved_reason();
        ImGui::PushStyleColor(ImGuiCol_Text, colour(th->warn));
        ImGui::TextWrapped("%s%s%s", tr("Hotkey not saved: config.ini could not be written"),
                           reason[0] != '\0' ? ": " : "", reason);
        ImGui::PopStyleColor();
    }
    end_fit_child(child);
    s_hotkey_cols = 0;
}
