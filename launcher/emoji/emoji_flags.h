// Colour emoji for the launcher: no colour-emoji backend in this build, and country flags drawn
// from the flags sheet.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A rendered picture: width x height RGBA pixels, rows top to bottom; released by zorv_emoji_free.
struct EmojiImage {
    int32_t width;
    int32_t height;
    unsigned char* pixels;
};

// The colour-emoji backend; this build has none ("none", never available).
const char* zorv_emoji_backend_name(void);
int zorv_emoji_backend_available(void);
// Renders one sequence at `size` pixels: only a regional-indicator pair whose flag the sheet holds
// renders here. 1 on success; `out` is cleared first whenever the arguments are usable.
int zorv_emoji_render(const char* text, size_t length, int size, EmojiImage* out);
void zorv_emoji_free(EmojiImage* image);
// The renderers of other platforms' backends: nothing here.
int zorv_emoji_render_win32(const char* text, size_t length, int size, EmojiImage* out);
int zorv_emoji_render_freetype(const char* text, size_t length, int size, EmojiImage* out);
const char* zorv_emoji_freetype_name(void);

// Loads the flags sheet: a PNG of 26 x 26 equal cells (row = first letter of a country code,
// column = second), at most 4,096 pixels a side. Non-zero on success; a failed load keeps the
// sheet loaded before.
int zorv_emoji_flags_load(const char* path);
// Non-zero while a sheet is loaded.
int zorv_emoji_flags_available(void);
// Forgets the loaded sheet; zorv_emoji_flags_available gives 0 until the next successful load.
void zorv_emoji_flags_unload(void);
// 1 when the sheet's cell of the two letters (either case) has a visible pixel.
int zorv_emoji_flags_has(int first, int second);
// The letters of a text that is exactly two regional indicators; either output may be null.
int zorv_emoji_flags_code(const char* text, size_t length, char* first, char* second);
// The flag of the two letters scaled to `height` pixels (area average, alpha weighted).
int zorv_emoji_flags_render(int first, int second, int height, EmojiImage* out);

}  // extern "C"
