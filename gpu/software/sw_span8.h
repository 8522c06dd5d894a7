// Eight-pixel textured span for CPUs with AVX2: texels, modulation and the pixel write in vector lanes.
#pragma once

#include <cstdint>

#include "gpu/software/sw_internal.h"

// Whether the 256-bit span loops run: on CPUs with AVX2 unless turned off.
extern bool sw_avx2;
// Turns the 256-bit span loops off (0), or back on (1) where the CPU has AVX2; while they are off the
// 128-bit loops draw the same pixels.
void sw_set_avx2(int on);

// One texel coordinate over eight neighbouring pixels: pixel k of the span's first eight has
// floor(num / d) = q[k] (low 32 bits) with remainder r[k]; eight pixels on, q grows by step_q and r
// by step_r, carrying once r reaches d. d stays below 2^30 so that the remainders fit the lanes.
struct Lanes8 {
    int32_t q[8], r[8];
    int32_t d, step_q, step_r;
};

// How a span's texels become colours.
enum Span8Colour { SPAN8_PLAIN, SPAN8_CONSTANT, SPAN8_SHADED };

struct Span8 {
    TexturePage page;
    Lanes8 u, v;
    int depth;  // 0: 4-bit indexed, 1: 8-bit indexed, 2: 15-bit direct
    Span8Colour colour;
    int mr, mg, mb;  // SPAN8_CONSTANT: the 8-bit modulation colour
    // SPAN8_SHADED: channel = left + delta x (i / width), i = first_i + pixel, as the scalar loop does.
    float left[3], delta[3], width;
    int32_t first_i;
    uint16_t set_bit;  // 0x8000 with set mask, else 0
};

// Draws n pixels from row[0] on with mask testing and blending off: a zero texel keeps its pixel,
// bit 15 comes from set_bit or the texel. Gives every pixel the scalar loops give. Returns whether
// a pixel was written. Only for CPUs with AVX2.
bool sw_textured_span8(const Span8& s, uint16_t* row, int32_t n);
