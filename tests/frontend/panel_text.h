// Reads 8 x 8 text back from a host panel: every set bit of each glyph (lower case as upper case,
// anything past "Z" as "?") must be a scale x scale block of the colour.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/frame_loop/host_menus/font8x8.h"

namespace paneltest {

inline bool shows(const uint32_t* pixels, int stride, int x, int y, const std::string& text, uint32_t colour,
                  int scale = 1) {
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        const uint8_t* rows = font8x8_glyph(c > 'Z' ? '?' : c);
        for (int r = 0; r < 8; ++r) {
            for (int b = 0; b < 8; ++b) {
                if (!(rows[r] >> b & 1)) continue;
                const int px = x + int(i) * 8 * scale + b * scale, py = y + r * scale;
                for (int d = 0; d < scale * scale; ++d) {
                    if (pixels[(py + d / scale) * stride + px + d % scale] != colour) return false;
                }
            }
        }
    }
    return true;
}

}  // namespace paneltest
