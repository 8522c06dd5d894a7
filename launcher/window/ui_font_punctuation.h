// The punctuation the program's texts use that the GUI library's built-in font lacks (dashes, the
// ellipsis, arrows, typographic quotes, the bullet), drawn as glyphs of our own into its atlas.
#pragma once

struct ImFont;
struct ImFontAtlas;

// Reserves the glyphs in `font` (a font without them), sized for its pixel size `px`, before the
// atlas is built.
void font_punctuation_reserve(ImFontAtlas* atlas, ImFont* font, float px);
// Draws the reserved glyphs into the built atlas (before its texture is taken).
void font_punctuation_paint(ImFontAtlas* atlas);
