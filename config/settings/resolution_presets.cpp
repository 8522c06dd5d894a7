// Internal-resolution words and their codes.
#include "config/settings/resolution_presets.h"

#include "config/toml_read.h"

namespace PSXZorvV4 {

const std::vector<ResolutionPreset>& k_psx_ir_presets() {
    static const std::vector<ResolutionPreset> presets = [] {
        std::vector<ResolutionPreset> rows;
        for (int n = 1; n <= 32; ++n) {
            const std::string word = std::to_string(n) + "x";
            rows.push_back({word, n == 1 ? "1x (Native)" : word, -100 - n});
        }
        rows.push_back({"native", "Native", 1});
        rows.push_back({"720p", "720p", 720});
        rows.push_back({"1080p", "1080p", 1080});
        rows.push_back({"1440p", "1440p", 1440});
        rows.push_back({"4k", "4K", 2160});
        rows.push_back({"5k", "5K", 2880});
        rows.push_back({"8k", "8K", 4320});
        rows.push_back({"display", "Match display", -1});
        rows.push_back({"auto", "Auto", kAutoResolution});
        return rows;
    }();
    return presets;
}

bool resolution_code_from_text(const std::string& text, bool allow_auto, int32_t& out) {
    if (text.empty()) return false;
    const std::string folded = ascii_lower(text);
    for (const ResolutionPreset& preset : k_psx_ir_presets()) {
        if (folded != preset.word) continue;
        if (preset.code == kAutoResolution && !allow_auto) return false;
        out = preset.code;
        return true;
    }
    int64_t lines = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        lines = lines * 10 + (c - '0');
        if (lines > kMaxResolutionLines) return false;
    }
    if (lines < 2) return false;
    out = static_cast<int32_t>(lines);
    return true;
}

}  // namespace PSXZorvV4
