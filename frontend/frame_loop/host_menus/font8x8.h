// The public-domain 8 x 8 basic-Latin bitmap font (font8x8_basic): codes 32..126, one byte per
// row, top row first, bit 0 the leftmost pixel; and our own glyphs for the punctuation the
// program's texts use beyond ASCII, at codes from 128 on.
#pragma once

#include <cstdint>
#include <string>

extern const uint8_t FONT8X8[95 * 8];

// The eight rows of a character's glyph; codes outside 32..126 and the punctuation codes give "?".
const uint8_t* font8x8_glyph(unsigned char code);
// UTF-8 text as one code per character: ASCII as it is, the dashes, the ellipsis, arrows, the
// multiplication sign and the bullet as their glyph codes, typographic quotes and the no-break space
// as their ASCII forms, anything else (and a broken sequence) as "?".
std::string font8x8_fold_utf8(const char* text);
