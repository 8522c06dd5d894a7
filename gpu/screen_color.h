// Screen colour table: 15-bit pixels to the 8-bit colours a modelled screen would show.
#pragma once

#include <cstdint>

extern "C" {

enum { SCREEN_KIND_RAW = 0, SCREEN_KIND_CRT = 1, SCREEN_KIND_COMPOSITE = 2, SCREEN_KIND_TRINITRON = 3 };
// 32768 RGB entries and the pass-through byte.
enum { COLOR_LUT_BYTES = 32768 * 3 + 1 };

struct ColorLutParams {
    int32_t kind;
    double gamma_amount;  // negative: the model's default; above 1 counts as 1
    int32_t wide_gamut;   // 1: Display P3 primaries, otherwise sRGB
};

// "raw", "crt", "composite", "trinitron" (exact); 1 and the kind on a match, else 0 and kind untouched.
int screen_kind_from_name(const char* name, int* kind);
// The table (caller owns it), or null when memory runs short. A null record gives pass-through.
uint8_t* color_lut_create(const ColorLutParams* params);
void color_lut_destroy(uint8_t* table);
int color_lut_is_passthrough(const uint8_t* table);
void color_lut_map555(const uint8_t* table, uint16_t color, uint8_t* r, uint8_t* g, uint8_t* b);

}  // extern "C"
