// Software rasteriser internals: the renderer state, the destination record and the pixel pipeline.
#pragma once

#include <cstdint>

#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"

// One destination of a primitive: VRAM, the scaled copy or the selected wide buffer.
struct RasterTarget {
    uint16_t* pixels;
    int32_t width;    // pixels per row, the row stride
    int32_t height;
    int32_t scale;    // destination pixels per VRAM pixel along each axis
    int32_t skipped;  // -1, or the parity of the VRAM rows left undrawn this field
    int32_t clip_x1, clip_y1, clip_x2, clip_y2;  // inclusive, destination pixels
};

struct SwState {
    uint16_t* vram = nullptr;
    uint8_t tw_mask_x = 0, tw_mask_y = 0, tw_offset_x = 0, tw_offset_y = 0;
    uint8_t mod_r = 128, mod_g = 128, mod_b = 128;  // 8-bit colour; 128 leaves texels unchanged
    int raw_texture = 0;
    int32_t area_x1 = 0, area_y1 = 0, area_x2 = 1023, area_y2 = 511;
    int check_mask = 0, set_mask = 0;
    int semi = 0, semi_mode = 0;
    int filter_requested = 0, filter_on = 0;
    int faithful = 0;
    int precise_armed = 0;
    int32_t precise_x[3] = {0, 0, 0}, precise_y[3] = {0, 0, 0};
    int perspective_armed = 0;
    float perspective_w[3] = {0.0f, 0.0f, 0.0f};
    uint32_t perspective_count = 0;
    uint32_t change_counter = 0;
    int scale = 1;
    uint16_t* scaled = nullptr;  // the scaled copy, or null at scale 1
    int32_t scaled_width = 1024, scaled_height = 512;
    int32_t u_min = 0, u_max = 255, v_min = 0, v_max = 255;
    // Wide target: the widened picture of each display buffer, (wide_width x scale) x (512 x scale).
    int32_t wide_width = 0;   // 0 or less: no wide target
    int32_t wide_margin = 0;  // wide columns left of the 4:3 picture
    int32_t wide_key = 0;     // VRAM x of the display buffer last selected
    int32_t view_enabled = 0, view_offset = 0, view_left = 0, view_right = 0;
    uint16_t* wide_buffers[4] = {nullptr, nullptr, nullptr, nullptr};
    int32_t wide_keys[4] = {-1, -1, -1, -1};
    uint16_t* wide_selected = nullptr;  // the buffer primitives are also drawn into
};

extern SwState sw_state;

// Set by sw_set_exact_only.
extern int sw_exact_only;

// The native VRAM destination of the next primitive (asks the GPU core for the skipped parity).
RasterTarget sw_target_vram(void);
// The scaled-copy destination; only meaningful while the scaled copy exists.
RasterTarget sw_target_scaled(void);
// The selected wide buffer's destination; only meaningful while one is selected.
RasterTarget sw_target_wide(void);
// Wide column of VRAM column x before the scale: x + view offset + margin - key.
[[gnu::always_inline]] inline int32_t sw_wide_column(int32_t x) {
    return x + sw_state.view_offset + sw_state.wide_margin - sw_state.wide_key;
}
// Whether the current primitive is a backdrop to stretch across the wide picture.
bool sw_wide_stretches(void);
// x stretched about the 4:3 picture's centre and rounded (only while sw_wide_stretches).
int32_t sw_wide_stretch_x(int32_t x);
// Frees every wide buffer, forgets their keys and deselects.
void sw_wide_free_buffers(void);
// Clears the armed precise and perspective triangle flags.
void sw_disarm_triangle(void);
// round(s x value / 65536) of a 16.16 value, halves away from zero.
int32_t sw_scale_precise(int32_t s, int32_t value);

// Bilinear texel: texel centres at half-integers, transparent neighbours left out.
uint16_t texel_fetch_bilinear(uint16_t texpage, int clut_x, int clut_y, float fu, float fv);
// Texel limits of a triangle for the bilinear clamp.
void sw_tri_uv_limits(const int32_t xs[3], const int32_t ys[3], const int32_t us[3], const int32_t vs[3]);
// Texel limits of a rectangle from lo..hi on each axis (the 256-texel rule applied).
void sw_rect_uv_limits(int32_t u_lo, int32_t u_hi, int32_t v_lo, int32_t v_hi);
// Filter bias added to interpolated texel coordinates for a destination of the given scale.
float sw_filter_bias(int scale);

// Marks the row dirty when the destination is VRAM and tracking is on.
[[gnu::always_inline]] inline bool sw_marks_rows(const RasterTarget& t) {
    return t.pixels == sw_state.vram && g_psx_vram_dirty_tracking != 0;
}

// Whether a destination row may be drawn this field.
[[gnu::always_inline]] inline bool sw_row_drawn(const RasterTarget& t, int y) {
    return t.skipped < 0 || ((y / t.scale) & 1) != t.skipped;
}

// A 15-bit pixel as opaque 32-bit ARGB, each channel widened by repeating its top bits.
[[gnu::always_inline]] inline uint32_t sw_to_argb(uint16_t p) {
    const uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
    return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
}

[[gnu::always_inline]] inline uint16_t blend_pixels(uint16_t dst, uint16_t src, int mode) {
    int br = dst & 31, bg = (dst >> 5) & 31, bb = (dst >> 10) & 31;
    int fr = src & 31, fg = (src >> 5) & 31, fb = (src >> 10) & 31;
    int r, g, b;
    switch (mode) {
    case 0:
        r = (br + fr) >> 1;
        g = (bg + fg) >> 1;
        b = (bb + fb) >> 1;
        break;
    case 1:
        r = br + fr < 31 ? br + fr : 31;
        g = bg + fg < 31 ? bg + fg : 31;
        b = bb + fb < 31 ? bb + fb : 31;
        break;
    case 2:
        r = br - fr > 0 ? br - fr : 0;
        g = bg - fg > 0 ? bg - fg : 0;
        b = bb - fb > 0 ? bb - fb : 0;
        break;
    default:
        r = br + (fr >> 2) < 31 ? br + (fr >> 2) : 31;
        g = bg + (fg >> 2) < 31 ? bg + (fg >> 2) : 31;
        b = bb + (fb >> 2) < 31 ? bb + (fb >> 2) : 31;
        break;
    }
    return static_cast<uint16_t>(r | (g << 5) | (b << 10));
}

[[gnu::always_inline]] inline uint16_t texel_fetch(int u, int v, uint16_t texpage, int clut_x, int clut_y) {
    const SwState& s = sw_state;
    if (s.tw_mask_x | s.tw_mask_y) {
        u = (u & ~(s.tw_mask_x << 3)) | ((s.tw_offset_x & s.tw_mask_x) << 3);
        v = (v & ~(s.tw_mask_y << 3)) | ((s.tw_offset_y & s.tw_mask_y) << 3);
    }
    int base = (texpage & 15) << 6;
    const uint16_t* row = s.vram + ((v + ((texpage & 0x10) ? 256 : 0)) & 511) * 1024;
    int index;
    switch ((texpage >> 7) & 3) {
    case 0:
        index = (row[(base + (u >> 2)) & 1023] >> ((u & 3) * 4)) & 15;
        break;
    case 1:
        index = (row[(base + (u >> 1)) & 1023] >> ((u & 1) * 8)) & 255;
        break;
    default:
        return row[(base + u) & 1023];
    }
    return s.vram[(clut_y & 511) * 1024 + ((clut_x + index) & 1023)];
}

// One texture row: texel_fetch with v, the page and the CLUT fixed, so that a sprite row looks its
// rows up once. texel_row_at gives the same texel as texel_fetch for every u.
struct TexelRow {
    const uint16_t* row;   // the texture row in VRAM
    const uint16_t* clut;  // the CLUT row in VRAM
    int base;              // page column base
    int clut_x;
    int u_and, u_or;       // texture window on u (identity when the window is off)
};

inline TexelRow texel_row(int v, uint16_t texpage, int clut_x, int clut_y) {
    const SwState& s = sw_state;
    if (s.tw_mask_x | s.tw_mask_y) v = (v & ~(s.tw_mask_y << 3)) | ((s.tw_offset_y & s.tw_mask_y) << 3);
    TexelRow r;
    r.row = s.vram + ((v + ((texpage & 0x10) ? 256 : 0)) & 511) * 1024;
    r.clut = s.vram + (clut_y & 511) * 1024;
    r.base = (texpage & 15) << 6;
    r.clut_x = clut_x;
    r.u_and = ~(s.tw_mask_x << 3);
    r.u_or = (s.tw_offset_x & s.tw_mask_x) << 3;
    return r;
}

// Texel u of a texture row (u already through the window). Depth 0: 4-bit indexed, 1: 8-bit
// indexed, 2: 15-bit direct.
template <int kDepth>
[[gnu::always_inline]] inline uint16_t texel_in_row(const uint16_t* row, const uint16_t* clut, int base, int clut_x, int u) {
    if constexpr (kDepth == 0) {
        const int index = (row[(base + (u >> 2)) & 1023] >> ((u & 3) * 4)) & 15;
        return clut[(clut_x + index) & 1023];
    } else if constexpr (kDepth == 1) {
        const int index = (row[(base + (u >> 1)) & 1023] >> ((u & 1) * 8)) & 255;
        return clut[(clut_x + index) & 1023];
    } else {
        return row[(base + u) & 1023];
    }
}

template <int kDepth>
[[gnu::always_inline]] inline uint16_t texel_row_at(const TexelRow& r, int u) {
    return texel_in_row<kDepth>(r.row, r.clut, r.base, r.clut_x, (u & r.u_and) | r.u_or);
}

// A texture page with its CLUT and window: texel_page_at gives the texel of texel_fetch.
struct TexturePage {
    const uint16_t* vram;
    const uint16_t* clut;
    int base, row_offset, clut_x;
    int u_and, u_or, v_and, v_or;
};

inline TexturePage texture_page(uint16_t texpage, int clut_x, int clut_y) {
    const SwState& s = sw_state;
    return TexturePage{s.vram,
                       s.vram + (clut_y & 511) * 1024,
                       (texpage & 15) << 6,
                       (texpage & 0x10) ? 256 : 0,
                       clut_x,
                       ~(s.tw_mask_x << 3),
                       (s.tw_offset_x & s.tw_mask_x) << 3,
                       ~(s.tw_mask_y << 3),
                       (s.tw_offset_y & s.tw_mask_y) << 3};
}

template <int kDepth>
[[gnu::always_inline]] inline uint16_t texel_page_at(const TexturePage& p, int u, int v) {
    v = (v & p.v_and) | p.v_or;
    return texel_in_row<kDepth>(p.vram + ((v + p.row_offset) & 511) * 1024, p.clut, p.base, p.clut_x,
                                (u & p.u_and) | p.u_or);
}

// floor(n / d) for d > 0.
[[gnu::always_inline]] inline int64_t floor_div(int64_t n, int64_t d) {
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// Modulates a texel by 8-bit colour channels as the console does, (texel x colour) >> 7 limited to
// 31 (128 leaves it unchanged); bit 15 clear in the result.
[[gnu::always_inline]] inline uint16_t sw_modulate(uint16_t texel, int mr, int mg, int mb) {
    int r = ((texel & 31) * mr) >> 7;
    int g = (((texel >> 5) & 31) * mg) >> 7;
    int b = (((texel >> 10) & 31) * mb) >> 7;
    if (r > 31) r = 31;
    if (g > 31) g = 31;
    if (b > 31) b = 31;
    return static_cast<uint16_t>(r | (g << 5) | (b << 10));
}

// The mask and blend state of the renderer, copied into locals for a span's pixels.
struct PixelOps {
    int check_mask;
    int semi;
    int semi_mode;
    uint16_t set_bit;  // 0x8000 with set mask, else 0
};

[[gnu::always_inline]] inline PixelOps sw_pixel_ops(void) {
    const SwState& s = sw_state;
    return PixelOps{s.check_mask, s.semi, s.semi_mode, static_cast<uint16_t>(s.set_mask ? 0x8000 : 0)};
}

// Whether modulation by (mr, mg, mb) leaves every texel as it is, so the raw path gives the same pixel.
[[gnu::always_inline]] inline int sw_plain_texels(int raw, int mr, int mg, int mb) {
    return raw || (mr == 128 && mg == 128 && mb == 128);
}

// Writes a texel at a destination pixel already known to be inside the target: transparency, mask
// test, modulation, blend and bit 15. Returns whether the pixel was written.
[[gnu::always_inline]] inline bool sw_put_texel(const PixelOps& o, uint16_t* p, uint16_t texel, int mr, int mg, int mb,
                                                int raw) {
    if (texel == 0) return false;
    const uint16_t d = *p;
    if (o.check_mask && (d & 0x8000)) return false;
    uint16_t c = raw ? static_cast<uint16_t>(texel & 0x7FFF) : sw_modulate(texel, mr, mg, mb);
    if ((texel & 0x8000) && o.semi) c = blend_pixels(d, c, o.semi_mode);
    *p = static_cast<uint16_t>(c | (o.set_bit ? o.set_bit : (texel & 0x8000)));
    return true;
}

// sw_put_texel with the modulated colour of the texel already computed.
[[gnu::always_inline]] inline bool sw_put_modulated(const PixelOps& o, uint16_t* p, uint16_t texel, uint16_t c) {
    if (texel == 0) return false;
    const uint16_t d = *p;
    if (o.check_mask && (d & 0x8000)) return false;
    if ((texel & 0x8000) && o.semi) c = blend_pixels(d, c, o.semi_mode);
    *p = static_cast<uint16_t>(c | (o.set_bit ? o.set_bit : (texel & 0x8000)));
    return true;
}

// Writes an untextured 15-bit colour at a pixel inside the target. Returns whether it was written.
[[gnu::always_inline]] inline bool sw_put_color(const PixelOps& o, uint16_t* p, uint16_t color) {
    const uint16_t d = *p;
    if (o.check_mask && (d & 0x8000)) return false;
    const uint16_t c = o.semi ? blend_pixels(d, color, o.semi_mode) : color;
    *p = static_cast<uint16_t>(c | o.set_bit);
    return true;
}

// put_textured: the textured pixel write with every destination test.
inline void put_textured(const RasterTarget& t, int x, int y, uint16_t texel, int mr, int mg, int mb, int raw) {
    if (x < 0 || !sw_row_drawn(t, y) || y < 0 || x >= t.width || y >= t.height) return;
    if (x < t.clip_x1 || x > t.clip_x2 || y < t.clip_y1 || y > t.clip_y2) return;
    if (sw_put_texel(sw_pixel_ops(), t.pixels + static_cast<int64_t>(y) * t.width + x, texel, mr, mg, mb, raw) &&
        sw_marks_rows(t))
        gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(y));
}

// Whether drawing the box [x0, x1] x [y0, y1] of t may change the texels of texpage or the CLUT
// at (clut_x, clut_y): then the pixels must be drawn one at a time, each reading after the pixels
// before it were written.
bool sw_box_meets_texture(const RasterTarget& t, int x0, int y0, int x1, int y1, uint16_t texpage, int clut_x,
                          int clut_y);

// The same for the texels of coordinates [u0, u1] x [v0, v1] alone (before the texture window);
// a range outside 0..255, which wraps, stands for the whole page.
bool sw_box_meets_texels(const RasterTarget& t, int x0, int y0, int x1, int y1, uint16_t texpage, int clut_x,
                         int clut_y, int u0, int u1, int v0, int v1);

// Writes one untextured span [x0, x1) of row y (inside the target) and marks the row when written.
void sw_span_color(const RasterTarget& t, int y, int x0, int x1, uint16_t color);
