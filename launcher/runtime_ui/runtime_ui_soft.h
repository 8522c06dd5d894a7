// In-game menu drawn into a 32-bit 0xAARRGGBB pixel buffer with a built-in 5 x 7 font.
#pragma once

#include <cstdint>

#include "launcher/runtime_ui/runtime_ui.h"

extern "C" {
// Draws the open menu and the visible toast; pitch in bytes. Each call counts the status line
// down by one frame. Nothing for a null menu or buffer, an empty size or a pitch below 4 x width.
void zorv_runtime_ui_render_argb8888(ZorvRuntimeUi* ui, uint32_t* pixels, int width, int height, int pitch);
}

void render_toast_argb(const ZorvRuntimeUi* ui, uint32_t* pixels, int width, int height, int pitch, int scale);
// Fills a rectangle, blended by alpha (255 opaque); clipped to the buffer.
void rect(uint32_t* pixels, int width, int height, int pitch, int x, int y, int w, int h, uint32_t rgb, int alpha);
void outline(uint32_t* pixels, int width, int height, int pitch, int x, int y, int w, int h, int thickness,
             uint32_t rgb);
// Draws one line, stopping before a character that would reach past limit.
void draw_text(uint32_t* pixels, int width, int height, int pitch, int x, int y, int scale, uint32_t rgb,
               const char* text, int limit);
// The 35-bit 5 x 7 glyph drawn for a character (lower case as capitals, unknown as "?").
uint64_t runtime_ui_glyph(unsigned char c);
