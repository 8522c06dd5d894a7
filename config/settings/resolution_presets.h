// Internal-resolution words and their codes, shared by game.toml [video] and the player settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PSXZorvV4 {

// Code of "auto": the renderer picks the resolution itself.
constexpr int32_t kAutoResolution = -2;
// Largest line count a resolution may name.
constexpr int32_t kMaxResolutionLines = 8640;

struct ResolutionPreset {
    std::string word;
    std::string label;
    int32_t code;
};

// "1x".."32x" (codes -101..-132), then native, 720p, 1080p, 1440p, 4k, 5k, 8k, display (-1), auto (-2).
const std::vector<ResolutionPreset>& k_psx_ir_presets();

// A preset word (any ASCII case) or a line count 2..8640 gives its code; "auto" only when `allow_auto`.
bool resolution_code_from_text(const std::string& text, bool allow_auto, int32_t& out);

}  // namespace PSXZorvV4
