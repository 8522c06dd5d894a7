// Reads the in-game menu's 5 x 7 text back from a 640 x 480 menu image drawn in the normal layout
// (scale 2): every set bit of each glyph must be a 2 x 2 block of the theme colour.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/window/launcher_theme.h"
#include "launcher/runtime_ui/runtime_ui_soft.h"

namespace menutest {

constexpr int kScale = 2;
constexpr int kLeft = 76 + 16;    // labels and the title
constexpr int kRight = 76 + 488 - 16;
constexpr int kTitleY = 12 + 16;
constexpr int kStatusY = 12 + 456 - 16;

// Text baseline of the visible line i.
constexpr int row_y(int i) { return 76 + i * 30; }
// x of a right-aligned text.
inline int right_x(const std::string& text) { return kRight - 6 * kScale * int(text.size()); }

inline uint32_t colour(ZuzColor LauncherTheme::*field, const char* platform = "psx") {
    const ZuzColor c = launcher_theme_by_name(platform).*field;
    return 0xFF000000u | uint32_t(int(c.r * 255.0f)) << 16 | uint32_t(int(c.g * 255.0f)) << 8 |
           uint32_t(int(c.b * 255.0f));
}

inline bool shows(const uint32_t* pixels, int x, int y, const std::string& text, uint32_t rgb) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint64_t g = runtime_ui_glyph(static_cast<unsigned char>(text[i]));
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 5; ++c) {
                if (!((g >> (5 * r + 4 - c)) & 1u)) continue;
                const int px = x + int(i) * 6 * kScale + c * kScale, py = y + r * kScale;
                for (int d = 0; d < kScale * kScale; ++d) {
                    if (pixels[(py + d / kScale) * 640 + px + d % kScale] != rgb) return false;
                }
            }
        }
    }
    return true;
}

}  // namespace menutest
