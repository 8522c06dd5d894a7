// Native-wide margin copies of textured rectangles: repeat-rect tiles and feedback spans.
#pragma once

#include <cstdint>

// A textured rectangle as drawn (position after the draw offset) with its texels and colour.
struct Gp0TexturedRect {
    int32_t x, y, w, h;
    int u, v;
    uint16_t clut_x, clut_y;
    uint32_t color24;
    bool semi, raw;
};

// After the rectangle was drawn in native-wide mode into a draw area as wide as the viewport: a
// repeat-rect tag repeats it by its step into the side margins (at most 128 copies, clipped to the
// margins so the 4:3 picture is never drawn over); a feedback tag on a 15-bit page that lies on a
// native-wide target buffer copies the margin spans from that buffer's widescreen target.
void gp0_rect_margin_copies(const Gp0TexturedRect& r);
