// Drawing primitives shared by the host overlays (rewind strip, save-state menu, runtime menu).
#include "frontend/frame_loop/host_menus/overlay_canvas.h"

#include "frontend/frame_loop/host_menus/font8x8.h"

void canvas_put(const OverlayCanvas& c, int x, int y, uint32_t colour) {
    if (x >= 0 && x < c.width && y >= 0 && y < c.height) c.pixels[y * c.stride + x] = colour;
}

void canvas_fill(const OverlayCanvas& c, int x, int y, int w, int h, uint32_t colour) {
    for (int r = y; r < y + h; ++r) {
        for (int col = x; col < x + w; ++col) canvas_put(c, col, r, colour);
    }
}

void canvas_stroke_rect(const OverlayCanvas& c, int x, int y, int w, int h, uint32_t colour) {
    for (int col = x; col < x + w; ++col) {
        canvas_put(c, col, y, colour);
        canvas_put(c, col, y + h - 1, colour);
    }
    for (int r = y; r < y + h; ++r) {
        canvas_put(c, x, r, colour);
        canvas_put(c, x + w - 1, r, colour);
    }
}

void canvas_disc(const OverlayCanvas& c, int cx, int cy, int r, uint32_t colour) {
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            if (dx * dx + dy * dy <= r * r) canvas_put(c, cx + dx, cy + dy, colour);
        }
    }
}

void canvas_text(const OverlayCanvas& c, int x, int y, const char* text, uint32_t colour, int scale) {
    if (text == nullptr || scale <= 0) return;
    // Upper case only; the punctuation codes from 128 on keep their glyphs.
    const std::string folded = font8x8_fold_utf8(text);
    for (const char* p = folded.c_str(); *p != '\0'; ++p, x += 8 * scale) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 'a' + 'A');
        if (ch < ' ' || (ch > 'Z' && ch < 128)) ch = '?';
        const uint8_t* rows = font8x8_glyph(ch);
        for (int r = 0; r < 8; ++r) {
            for (int b = 0; b < 8; ++b) {
                if (rows[r] >> b & 1) canvas_fill(c, x + b * scale, y + r * scale, scale, scale, colour);
            }
        }
    }
}

void canvas_blit_scaled(const OverlayCanvas& c, const uint32_t* source, int sw, int sh, int x, int y, int w, int h,
                        uint32_t or_mask) {
    for (int r = 0; r < h; ++r) {
        const uint32_t* row = source + (r * sh / h) * sw;
        for (int col = 0; col < w; ++col) canvas_put(c, x + col, y + r, row[col * sw / w] | or_mask);
    }
}
