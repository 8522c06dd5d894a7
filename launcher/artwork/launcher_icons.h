// Desktop icons of the game from a picture: a Windows icon of four sizes and a square PNG, written
// by our own encoders; and the icon of the game's save on a memory card.
#pragma once

#include <cstdint>

extern "C" {

// Scales an RGBA picture into a transparent side x side square, keeping its aspect and centring it.
void launcher_icon_square(const uint8_t* rgba, int width, int height, int side, int nearest, uint8_t* out);
int launcher_icon_write_ico(const char* path, const uint8_t* rgba, int width, int height, int nearest);
int launcher_icon_write_png(const char* path, const uint8_t* rgba, int width, int height, int side, int nearest);
// The 16 x 16 icon of the first save on the card whose product code is one of `codes`.
int launcher_icon_from_memcard(const char* card_path, const char* const* codes, int count, uint8_t* out_rgba,
                               int* out_block);

}  // extern "C"
