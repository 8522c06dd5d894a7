// Eight-pixel textured span for CPUs with AVX2: texels, modulation and the pixel write in vector lanes.
#pragma once

#include <cstdint>

#include "gpu/software/sw_internal.h"
#include "gpu/software/sw_rows.h"

// Whether the 256-bit span loops run: on CPUs with AVX2 unless turned off.
extern bool sw_avx2;
// Turns the 256-bit span loops off (0), or back on (1) where the CPU has AVX2; while they are off the
// 128-bit loops draw the same pixels.
// Tests compare the two loops through it.
void sw_set_avx2(int on);

// One texel coordinate along a span: each pixel adds step_q + step_r / d to it. A span's first pixel
// has floor(num / d) = q (low 32 bits) with remainder r; each pixel on adds step_q to q and step_r
// to r, carrying once r reaches d. 0 <= step_r < d, and d stays below 2^30 so that the remainders
// fit the lanes.
struct Lanes8 {
    int32_t d, step_q, step_r;
};

// How a span's texels become colours.
enum Span8Colour { SPAN8_PLAIN, SPAN8_CONSTANT, SPAN8_SHADED };

// What every span of one primitive shares.
struct Span8Setup {
    TexturePage page;
    Lanes8 u, v;
    int depth;  // 0: 4-bit indexed, 1: 8-bit indexed, 2: 15-bit direct
    Span8Colour colour;
    int mr, mg, mb;    // SPAN8_CONSTANT: the 8-bit modulation colour
    uint16_t set_bit;  // 0x8000 with set mask, else 0
};

// One span: its first pixel's texel coordinates and, for SPAN8_SHADED, its colours:
// channel = left + delta x (i / width), i = first_i + pixel, as the scalar loop does (red, green,
// blue; the fourth lane is unused). left and left + delta lie in 0..255 and 0 <= i < width for
// every drawn pixel, so that no channel needs limiting.
struct Span8Row {
    int32_t u_q, u_r, v_q, v_r;
    float left[4], delta[4], width;
    int32_t first_i;
};

// Sets up the texel fetch of one primitive for the spans that follow (the CLUT is read here, so a
// primitive drawing over its own CLUT does not take these spans). Only for CPUs with AVX2.
void sw_span8_begin(const Span8Setup& s);
// Draws n pixels from row[0] on with mask testing and blending off: a zero texel keeps its pixel,
// bit 15 comes from set_bit or the texel. Gives every pixel the scalar loops give. room is how many
// pixels row[0] on the row holds (at least n): where eight fit, the last pixels are written with one
// store that puts the untouched ones back. Returns whether a pixel was written.
bool sw_span8_row(const Span8Row& r, uint16_t* row, int32_t n, int32_t room);

// One texel coordinate over a triangle: floor((c + dx x + dy y) / d) at pixel (x, y), d > 0 the
// primitive's Lanes8 d. |c| < 2^49 and |dx|, |dy| < 2^32 (sw_span8_plane_fits), so that with rows and
// columns below 2^16 every numerator stays below 2^50.
struct Span8Plane {
    int64_t c, dx, dy, d;
};

// What the rows of one triangle add to its primitive: the texel planes and, for SPAN8_SHADED, the
// vertices' red, green and blue (the fourth lane unused).
struct Span8Triangle {
    Span8Plane u, v;
    float colour[3][4];
};

// Whether a plane keeps to Span8Plane's bounds.
[[gnu::always_inline]] inline bool sw_span8_plane_fits(const Span8Plane& p) {
    const auto below = [](int64_t v, int bits) { return v > -(int64_t{1} << bits) && v < (int64_t{1} << bits); };
    return below(p.c, 49) && below(p.dx, 32) && below(p.dy, 32);
}

// Draws every row of the triangle with x coordinates xs and vertex order o (y_bot > y_top) into t
// with the spans of sw_span8_row, each row's coordinates and colours as the triangle's row loop
// hands them to the spans; marks the VRAM rows written. t is below 2^16 pixels a side and xs lie
// within 2^22 of column 0.
void sw_span8_triangle(const RasterTarget& t, const int32_t xs[3], const TriOrder& o, const Span8Triangle& tri);
