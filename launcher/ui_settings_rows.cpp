// Settings row widgets: the audio-buffer slider.
#include "launcher/ui_settings_rows.h"

#include <imgui.h>

#include <cstdio>

int audio_buffer_position(int32_t value_ms) {
    if (value_ms < 20) return 0;
    if (value_ms > 180) return 32;
    return (value_ms - 20) / 5;
}

void audio_buffer_text(int32_t value_ms, char* out, size_t size) {
    const char* word = value_ms == 20   ? "Experimental / Unstable"
                       : value_ms < 70  ? "Experimental"
                       : value_ms == 70 ? "Recommended"
                                        : "More reserve";
    std::snprintf(out, size < 96 ? size : 96, "%d ms - %s", static_cast<int>(value_ms), word);
}

bool draw_audio_buffer_slider(const char* id, int32_t* value_ms) {
    bool changed = false;
    ImGui::PushID(id);
    int position = audio_buffer_position(*value_ms);
    char text[96];
    audio_buffer_text(*value_ms, text, sizeof text);
    if (ImGui::SliderInt(id, &position, 0, 32, text, ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput)) {
        *value_ms = position * 5 + 20;
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", "20-180 ms target in 5 ms steps. Next game start only. 70 ms: Recommended/default. "
                                "Below 70 ms: Experimental; 20 ms: unstable. Above 70 ms: more buffer reserve. This is "
                                "not measured speaker latency.");
    }
    if (ImGui::SmallButton("Reset to Defaults")) {
        *value_ms = 70;
        changed = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", "Reset Audio Buffer to 70 ms. Applies at the next game start; other settings are "
                                "unchanged.");
    }
    ImGui::PopID();
    return changed;
}
