// Launcher fonts: the main font with the Japanese and symbol fonts merged into it, or the GUI's
// default font when the main font is missing or unreadable.
#pragma once

struct ImFont;

// Rebuilds the current GUI context's font atlas from the font files under `base` (the program's
// folder for the launcher) at size_px times scale, and scales the drawing back by 1 / scale. A font
// file that is missing or not a TrueType font is left out. Gives the main font, or null when the
// default font stands in. Builds the atlas; uploads nothing.
ImFont* launcher_fonts_build(const char* base, float size_px, float scale);
