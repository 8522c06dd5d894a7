// The textured vertex (36 floats) and the per-triangle values written into it: page decode,
// sampling limits, filter choice, semi code and depth code.
#pragma once

#include <cstdint>

constexpr int kTexVertexFloats = 36;

struct TexPageFields {
    int x;      // VRAM pixels, multiple of 64
    int y;      // 0 or 256
    int depth;  // 0 4-bit, 1 8-bit, 2 15-bit (3 reads as 2)
};

TexPageFields tex_page_decode(uint16_t word);

// Inclusive bounds of one axis from its smallest and largest value; direction > 0 drops the far
// texel, < 0 the near one. Bounds that span a 256 boundary become the whole page.
void tex_axis_limits(int lo, int hi, int direction, int* out_lo, int* out_hi);

// Limits {u min, v min, u max, v max} of a triangle handed on without them. An affine triangle
// whose u (v) decreases along the screen gets all three u (v) raised by 1.
void tex_triangle_limits(const int xs[3], const int ys[3], int us[3], int vs[3], int perspective,
                         int limits[4]);

// A sprite's texture corners after the flip adjustment, and its limits from the unadjusted ones.
struct TexSpriteCorners {
    int u0, v0, u1, v1;
    int limits[4];
};
TexSpriteCorners tex_sprite_corners(int u0, int v0, int u1, int v1);

// Vertex filter field: bits 0..3 the mode, bit 4 level-of-detail sampling.
int tex_filter_field(int bank_selected, int filter_setting, int limits_supplied, int projected, int precise,
                     int perspective, int lod_on);

// Semi field: blend + 1 for a semi-transparent command (0 opaque), + 8 when dither-eligible.
int tex_semi_code(int blend, int dither_eligible);

// Colour alpha carrying the vertex depth: 1 for none, -(z + 65536 cp) up to 65535, else the bit
// pattern of z + 2 with the low three bits cleared and bit 1 = cp.
float tex_depth_code(float z, int cp);

// What the three vertices of one triangle share.
struct TexTriangleShared {
    TexPageFields page;
    int clut_x, clut_y;
    int raw;
    int limits[4];
    int semi;
    uint32_t window;
    float hd_rect[4];
    int hd_mode;
    int filter;
    // The integer corners x + 2048 | (y + 2048) << 12 and texture coordinates u | v << 8 of a
    // triangle whose texels are chosen by the exact plane, and its 24-bit colours; -1 where they are
    // interpolated. A sprite stepped exactly has its corner and its size (w, h) in the first two
    // positions and -2 in the third, its first texel u | v << 8 and its texel span
    // (du + 2048) | (dv + 2048) << 12 in the first two coordinates, and no colours.
    float exact_xy[3];
    float exact_uv[3];
    float exact_c[3];
};

void tex_vertex_fill(float* out, float x, float y, float u, float v, const float rgb[3], float q,
                     const TexTriangleShared& shared);
