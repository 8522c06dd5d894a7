// Settings rows: label-and-control layout, fit widths, choice combos, cycling buttons, the
// audio-buffer slider.
#include "launcher/settings_pages/settings_rows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/model/launcher_i18n.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_theme.h"

bool g_psx_compact_settings = false;

namespace {

constexpr float kNormalHoverDelay = 0.40f;  // seconds before a control's tooltip shows
constexpr int kBufferDefaultMs = 70;

struct Help {
    const char* label;
    const char* text;
};

constexpr Help kHelp[] = {
    {"Volume", "Adjust output volume without changing game speed."},
    {"Sample rate", "Choose the host audio output sample rate; game speed is unchanged."},
    {"High-quality SPU", "Enhanced audio processing where supported; audible differences can be subtle."},
    {"VSync",
     "Synchronize presentation with the display to reduce tearing. This does not increase game simulation speed."},
    {"Renderer", "Choose the graphics backend. OpenGL is needed for external texture replacements."},
    {"Internal resolution", "Choose the resolution used to draw the game; higher settings require more GPU work."},
    {"Dynamic resolution", "Allow internal resolution to decrease when the GPU cannot keep up."},
    {"Lowest resolution", "Lowest resolution permitted by dynamic resolution."},
    {"Antialiasing", "Smooth polygon edges; higher quality can require more GPU work."},
    {"FMV filtering", "Choose how original video frames are scaled. This does not add video detail."},
    {"Language", "Select the launcher interface language. The game's own language may be selected separately."},
};

ImVec4 vec(const ZuzColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// The hover clock of the item under the mouse: the id and when hovering began.
ImGuiID s_hover_id = 0;
double s_hover_since = 0.0;

}  // namespace

const char* settings_row_help(const char* label) {
    if (label == nullptr) return nullptr;
    for (const Help& h : kHelp) {
        if (std::strcmp(h.label, label) == 0) return h.text;
    }
    return nullptr;
}

float settings_fit_width(bool compact, float available, float label_width, float frame_padding_x, float frame_height,
                         float content_width, bool with_arrow, float gap_md) {
    const float content = 2.0f * frame_padding_x + content_width + (with_arrow ? frame_height : 0.0f);
    // Compact: 230 wide, wider where the content needs it and the card has the room, so that a
    // choice such as "OpenGL (Recommended)" is not cut.
    if (compact) return std::min(available - std::min(0.48f * available, 190.0f), std::max(content, 230.0f));
    const float want = std::max(content, 150.0f);
    const float room = available - label_width - gap_md;
    return want <= room ? want : std::max(room, 150.0f);
}

float settings_fit_w(const char* label, const LauncherTheme* theme, float content_width, bool with_arrow) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* shown = launcher_i18n_text(label != nullptr ? label : "");
    return settings_fit_width(g_psx_compact_settings, ImGui::GetContentRegionAvail().x, ImGui::CalcTextSize(shown).x,
                              style.FramePadding.x, ImGui::GetFrameHeight(), content_width, with_arrow, theme->gap_md);
}

std::string settings_label_with_breaks(const char* label, float width) {
    std::string out;
    const char* word = label;
    while (*word != '\0') {
        const char* end = std::strchr(word, ' ');
        if (end == nullptr) end = word + std::strlen(word);
        const char* hyphen = static_cast<const char*>(std::memchr(word, '-', size_t(end - word)));
        if (hyphen != nullptr && hyphen + 1 < end && ImGui::CalcTextSize(word, end).x > width) {
            out.append(word, hyphen + 1);
            out += '\n';
            out.append(hyphen + 1, end);
        } else {
            out.append(word, end);
        }
        if (*end == '\0') break;
        out += ' ';
        word = end + 1;
    }
    return out;
}

void row_label_right(const char* label, const LauncherTheme* theme, float control_width) {
    const char* shown = launcher_i18n_text(label != nullptr ? label : "");
    if (g_psx_compact_settings) {
        const ImVec2 start = ImGui::GetCursorPos();
        const float column = std::min(0.48f * ImGui::GetContentRegionAvail().x, 190.0f);
        ImGui::AlignTextToFramePadding();
        ImGui::PushTextWrapPos(start.x + column - theme->gap_sm);
        ImGui::TextColored(vec(theme->text_muted), "%s", settings_label_with_breaks(shown, column - theme->gap_sm).c_str());
        ImGui::PopTextWrapPos();
        ImGui::SameLine();
        // The control stays on the label's first line, whatever the label wrapped to.
        ImGui::SetCursorPos(ImVec2(start.x + column, start.y));
        return;
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(vec(theme->text_muted), "%s", shown);
    const char* help = settings_row_help(label);
    if (help != nullptr && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", launcher_i18n_text(help));
    ImGui::SameLine(0.0f, 0.0f);
    const float shift = std::max(ImGui::GetContentRegionAvail().x - control_width, theme->gap_md);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + shift);
}

int settings_combo_row(const char* label, const LauncherTheme* theme, const char* combo_id,
                       const SettingsChoice* choices, int count, int value) {
    const char* preview = "";
    float content = 0.0f;
    for (int i = 0; i < count; ++i) {
        if (preview[0] == '\0' && choices[i].value == value && choices[i].label != nullptr) preview = choices[i].label;
        if (choices[i].label != nullptr && choices[i].label[0] != '\0') {
            content = std::max(content, ImGui::CalcTextSize(launcher_i18n_text(choices[i].label)).x);
        }
    }
    const float width = settings_fit_w(label, theme, content, true);
    row_label_right(label, theme, width);
    ImGui::SetNextItemWidth(width);
    int result = value;
    if (ImGui::BeginCombo(combo_id, preview[0] != '\0' ? launcher_i18n_text(preview) : "")) {
        for (int i = 0; i < count; ++i) {
            ImGui::PushID(i);
            const char* text = choices[i].label != nullptr ? launcher_i18n_text(choices[i].label) : "";
            if (ImGui::Selectable(text, choices[i].value == value)) result = choices[i].value;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return result;
}

void settings_measure_label(const char* text, void* user) {
    float* widest = static_cast<float*>(user);
    const float w = ImGui::CalcTextSize(launcher_i18n_text(text != nullptr ? text : "")).x;
    if (w > *widest) *widest = w;
}

bool settings_cycle_row(LauncherModel* m, const LauncherTheme* theme, const char* label, LauncherCycleFn cycle,
                        LauncherLabelFn current) {
    float widest = 0.0f;
    launcher_model_each_cycle_label(m, cycle, current, settings_measure_label, &widest);
    const float width = settings_fit_w(label, theme, widest, false);
    row_label_right(label, theme, width);
    const char* now = current(m);
    ImGui::PushID(label);
    // The id stays the row's own while the shown label changes.
    const bool clicked = ImGui::Button((std::string(launcher_i18n_text(now != nullptr ? now : "")) + "##cycle").c_str(),
                                       ImVec2(width, 30.0f));
    ImGui::PopID();
    if (clicked) cycle(m);
    return clicked;
}

std::string settings_netplay_text(const LauncherModel* m, const char* text, const char* netplay_note) {
    std::string shown = launcher_i18n_text(text);
    if (launcher_model_netplay_offered(m) != 0) shown += launcher_i18n_text(netplay_note);
    return shown;
}

void settings_item_tooltip(const char* text, bool delayed, float wrap) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    const ImGuiID id = GImGui->LastItemData.ID;
    if (id != s_hover_id) {
        s_hover_id = id;
        s_hover_since = ImGui::GetTime();
    }
    if (delayed && ImGui::GetTime() - s_hover_since < kNormalHoverDelay) return;
    ImGui::BeginTooltip();
    if (wrap > 0.0f) ImGui::PushTextWrapPos(wrap);
    ImGui::TextUnformatted(text);
    if (wrap > 0.0f) ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

int audio_buffer_position(int value_ms) {
    if (value_ms < 20) return 0;
    if (value_ms > 180) return 32;
    return (value_ms - 20) / 5;
}

int audio_buffer_value(int position) { return std::clamp(position, 0, 32) * 5 + 20; }

void audio_buffer_text(int value_ms, char* out, int size) {
    const char* state = value_ms == 20                ? "Experimental / Unstable"
                        : value_ms < kBufferDefaultMs ? "Experimental"
                        : value_ms == kBufferDefaultMs ? "Recommended"
                                                       : "More reserve";
    std::snprintf(out, static_cast<size_t>(std::min(size, 96)), "%d ms - %s", value_ms, state);
}

bool draw_audio_buffer_slider(const char* id, int* value_ms) {
    bool changed = false;
    char text[96];
    audio_buffer_text(*value_ms, text, sizeof text);
    ImGui::PushID(id);
    int position = audio_buffer_position(*value_ms);
    if (ImGui::SliderInt(id, &position, 0, 32, text, ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput)) {
        *value_ms = audio_buffer_value(position);
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", "20-180 ms target in 5 ms steps. Next game start only. 70 ms: Recommended/default. "
                                "Below 70 ms: Experimental; 20 ms: unstable. Above 70 ms: more buffer reserve. "
                                "This is not measured speaker latency.");
    }
    if (ImGui::SmallButton("Reset to Defaults")) {
        *value_ms = kBufferDefaultMs;
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", "Reset Audio Buffer to 70 ms. Applies at the next game start; other settings are "
                                "unchanged.");
    }
    ImGui::PopID();
    return changed;
}
