// The public-domain 8 x 8 basic-Latin bitmap font (font8x8_basic): codes 32..126, one byte per
// row, top row first, bit 0 the leftmost pixel.
#pragma once

#include <cstdint>

extern const uint8_t FONT8X8[95 * 8];

// The eight rows of a character's glyph; codes outside 32..126 give "?".
const uint8_t* font8x8_glyph(unsigned char code);
