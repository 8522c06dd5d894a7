// Launcher record conversions: scale, dead zone, vsync, aspect, renderer, fast forward, hotkeys, input source.
#include "frontend/game_run/launcher_services/launcher_values.h"

#include <algorithm>
#include <cmath>

int32_t launcher_window_scale(int32_t width) { return width >= 1280 ? 4 : std::max(1, width / 320); }

int32_t launcher_deadzone_percent(int32_t deadzone) { return (deadzone * 100 + 16383) / 32767; }

int32_t launcher_deadzone_from_percent(int32_t percent) { return percent * 32767 / 100; }

int32_t launcher_vsync_code(int32_t vsync) {
    switch (vsync) {
        case -1: return 3;
        case 0: return 2;
        case 2: return 4;
        default: return 1;
    }
}

int32_t launcher_vsync_from_code(int32_t code) {
    switch (code) {
        case 3: return -1;
        case 2: return 0;
        case 4: return 2;
        default: return 1;
    }
}

int32_t launcher_aspect_code(int32_t width, int32_t height) {
    if (width == 21 && height == 9) return 2;
    if (width == 16 && height == 9) return 1;
    return 0;
}

void launcher_aspect_from_code(int32_t code, int32_t* width, int32_t* height) {
    *width = code == 2 ? 21 : code == 1 ? 16 : 4;
    *height = code == 2 || code == 1 ? 9 : 3;
}

int32_t launcher_renderer(int32_t renderer, bool offers_vulkan, bool player_chose) {
    if (renderer == 1 || (renderer == 2 && offers_vulkan) || (renderer == 0 && player_chose)) return renderer;
    return 1;
}

int32_t launcher_fast_forward_tenths(double speed) { return static_cast<int32_t>(std::lround(speed * 10.0)); }

double launcher_fast_forward_speed(double speed) {
    if (!std::isfinite(speed)) return 4.0;
    return std::floor(std::clamp(speed, 1.0, 5.0) * 10.0 + 0.5) / 10.0;
}

int32_t launcher_hotkey_code(int32_t code, int32_t fallback) {
    const bool valid = code == 0 || (code >= 1 && code <= 26) || (code >= 100 && code <= 111) || code >= 1001;
    return valid ? code : fallback;
}

namespace PSXZorvV4 {

std::string trim_launcher_device(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n\v\f\r") - first + 1);
}

int launcher_source_from_device(const std::string& text, bool mouse_allowed, bool guncon_allowed) {
    std::string device = trim_launcher_device(text);
    for (char& c : device) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (device.empty() || device == "none") return 0;
    if (device == "mouse") return mouse_allowed ? 3 : 0;
    if (device == "guncon") return guncon_allowed ? 4 : 0;
    if (device == "keyboard") return 1;
    return 2;
}

}  // namespace PSXZorvV4
