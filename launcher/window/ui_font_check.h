// Launcher fonts: the check a font file passes before the font reader sees it.
#pragma once

#include <cstddef>

// True when `data` is a TrueType font (outlines in "glyf", not CFF; not a collection) whose
// tables, character map, glyph locations and metrics the font reader follows stay inside the
// file, and whose character map names only glyphs the font has. The glyph outlines themselves
// are not walked.
bool launcher_font_usable(const unsigned char* data, size_t size);
