// Drawing into a host overlay's ARGB image: pixels, filled and outlined rectangles, filled discs,
// 8 x 8 text and a nearest-neighbour scaled copy; every pixel outside the image is skipped.
#pragma once

#include <cstdint>

struct OverlayCanvas {
    uint32_t* pixels;
    int width, height;
    int stride;  // pixels from one row to the next
};

void canvas_put(const OverlayCanvas& c, int x, int y, uint32_t colour);
void canvas_fill(const OverlayCanvas& c, int x, int y, int w, int h, uint32_t colour);
// A one-pixel outline: rows y and y + h - 1, columns x and x + w - 1.
void canvas_stroke_rect(const OverlayCanvas& c, int x, int y, int w, int h, uint32_t colour);
// Every pixel with dx * dx + dy * dy <= r * r around (cx, cy).
void canvas_disc(const OverlayCanvas& c, int cx, int cy, int r, uint32_t colour);
// Byte by byte at 8 x scale pixels a character: lower case drawn as upper case, any code outside
// space..Z as "?", only set bits painted, no line feed. Null, empty or scale <= 0 draws nothing.
void canvas_text(const OverlayCanvas& c, int x, int y, const char* text, uint32_t colour, int scale = 1);
// The source image (sw x sh, rows packed) scaled into w x h at (x, y): source row = row * sh / h,
// source column = column * sw / w; each pixel ORed with `or_mask`.
void canvas_blit_scaled(const OverlayCanvas& c, const uint32_t* source, int sw, int sh, int x, int y, int w, int h,
                        uint32_t or_mask = 0);
