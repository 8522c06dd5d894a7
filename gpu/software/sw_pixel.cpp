// Software rasteriser pixel pipeline: bilinear texels, texel limits and untextured spans.
#include <algorithm>
#include <cmath>

#include "gpu/software/sw_internal.h"

float sw_filter_bias(int scale) {
    if (scale < 1) return 0.484375f;
    return 0.5f / static_cast<float>(scale) - 1.0f / 64.0f;
}

// Keeps a sample coordinate inside the texel limits of its 256-texel block (no texture window set).
static int sw_clamp_to_limits(int c, int base, int lo, int hi) {
    if (c < base + lo) return lo;
    if (c > base + hi) return hi;
    return c;
}

uint16_t texel_fetch_bilinear(uint16_t texpage, int clut_x, int clut_y, float fu, float fv) {
    const SwState& s = sw_state;
    // A perspective divide can produce coordinates no integer holds (or NaN); they sample texel 0.
    if (!(std::fabs(fu) < 16777216.0f)) fu = 0.0f;
    if (!(std::fabs(fv) < 16777216.0f)) fv = 0.0f;
    const float flu = std::floor(fu), flv = std::floor(fv);
    const int iu = static_cast<int>(flu), iv = static_cast<int>(flv);
    const int frac_u = static_cast<int>((fu - flu) * 256.0f);
    const int frac_v = static_cast<int>((fv - flv) * 256.0f);
    const int du = frac_u < 128 ? -1 : 1, dv = frac_v < 128 ? -1 : 1;
    const int wu = std::abs(frac_u - 128), wv = std::abs(frac_v - 128);

    int su[4] = {iu, iu + du, iu, iu + du};
    int sv[4] = {iv, iv, iv + dv, iv + dv};
    if (!(s.tw_mask_x | s.tw_mask_y)) {
        const int base_u = iu & ~255, base_v = iv & ~255;
        for (int k = 0; k < 4; k++) {
            su[k] = sw_clamp_to_limits(su[k], base_u, s.u_min, s.u_max);
            sv[k] = sw_clamp_to_limits(sv[k], base_v, s.v_min, s.v_max);
        }
    }
    uint16_t texel[4];
    texel[0] = texel_fetch(su[0] & 255, sv[0] & 255, texpage, clut_x, clut_y);
    if (texel[0] == 0) return 0;
    for (int k = 1; k < 4; k++) texel[k] = texel_fetch(su[k] & 255, sv[k] & 255, texpage, clut_x, clut_y);

    int weight[4] = {(256 - wu) * (256 - wv), wu * (256 - wv), (256 - wu) * wv, wu * wv};
    int q = 0, r = 0, g = 0, b = 0, masked = 0;
    for (int k = 0; k < 4; k++) {
        if (texel[k] == 0) weight[k] = 0;
        q += weight[k];
        r += weight[k] * (texel[k] & 31);
        g += weight[k] * ((texel[k] >> 5) & 31);
        b += weight[k] * ((texel[k] >> 10) & 31);
        if (texel[k] & 0x8000) masked += weight[k];
    }
    uint16_t out = static_cast<uint16_t>((r / q) | ((g / q) << 5) | ((b / q) << 10));
    if (2 * masked >= q) out |= 0x8000;
    return out;
}

// Applies the 256-texel rule to one axis: a range crossing a 256 boundary becomes the whole block.
static void sw_limits_axis(int32_t lo, int32_t hi, int32_t* out_lo, int32_t* out_hi) {
    if ((lo ^ hi) >= 256) {
        *out_lo = 0;
        *out_hi = 255;
    } else {
        *out_lo = lo & 255;
        *out_hi = hi & 255;
    }
}

void sw_rect_uv_limits(int32_t u_lo, int32_t u_hi, int32_t v_lo, int32_t v_hi) {
    sw_limits_axis(u_lo, u_hi, &sw_state.u_min, &sw_state.u_max);
    sw_limits_axis(v_lo, v_hi, &sw_state.v_min, &sw_state.v_max);
}

// Limits of one texel axis over a triangle. When the texels change along one screen axis only, the
// texel at the far end of the gradient lies on the undrawn right or bottom edge and is left out.
static void sw_tri_axis_limits(const int32_t xs[3], const int32_t ys[3], const int32_t ts[3], int32_t* out_lo,
                               int32_t* out_hi) {
    int32_t lo = std::min({ts[0], ts[1], ts[2]});
    int32_t hi = std::max({ts[0], ts[1], ts[2]});
    if (!sw_state.perspective_armed) {
        const int64_t a = static_cast<int64_t>(ts[0]) * (ys[2] - ys[1]) + static_cast<int64_t>(ts[1]) * (ys[0] - ys[2]) +
                          static_cast<int64_t>(ts[2]) * (ys[1] - ys[0]);
        const int64_t b = static_cast<int64_t>(ts[0]) * (xs[2] - xs[1]) + static_cast<int64_t>(ts[1]) * (xs[0] - xs[2]) +
                          static_cast<int64_t>(ts[2]) * (xs[1] - xs[0]);
        int64_t dir = a == 0 ? b : (b == 0 ? -a : 0);
        const int64_t p = static_cast<int64_t>(xs[1] - xs[0]) * (ys[2] - ys[0]);
        const int64_t q = static_cast<int64_t>(xs[2] - xs[0]) * (ys[1] - ys[0]);
        if (p < q) dir = -dir;
        if (p == q) dir = 0;
        if (lo < hi && dir > 0) hi--;
        if (lo < hi && dir < 0) lo++;
    }
    sw_limits_axis(lo, hi, out_lo, out_hi);
}

void sw_tri_uv_limits(const int32_t xs[3], const int32_t ys[3], const int32_t us[3], const int32_t vs[3]) {
    sw_tri_axis_limits(xs, ys, us, &sw_state.u_min, &sw_state.u_max);
    sw_tri_axis_limits(xs, ys, vs, &sw_state.v_min, &sw_state.v_max);
}

// Whether the wrapping column run [start, start + length) mod 1024 meets the columns [x0, x1].
static bool columns_meet(int start, int length, int x0, int x1) {
    start &= 1023;
    const int end = start + length - 1;
    if (start <= x1 && end >= x0) return true;
    return end > 1023 && end - 1024 >= x0;
}

bool sw_box_meets_texture(const RasterTarget& t, int x0, int y0, int x1, int y1, uint16_t texpage, int clut_x,
                          int clut_y) {
    return sw_box_meets_texels(t, x0, y0, x1, y1, texpage, clut_x, clut_y, 0, 255, 0, 255);
}

bool sw_box_meets_texels(const RasterTarget& t, int x0, int y0, int x1, int y1, uint16_t texpage, int clut_x,
                         int clut_y, int u0, int u1, int v0, int v1) {
    if (t.pixels != sw_state.vram || x0 > x1 || y0 > y1) return false;
    const SwState& s = sw_state;
    // A window moves the coordinates anywhere in the page, and a range past 0..255 wraps.
    if (s.tw_mask_x != 0 || u0 < 0 || u1 > 255) u0 = 0, u1 = 255;
    if (s.tw_mask_y != 0 || v0 < 0 || v1 > 255) v0 = 0, v1 = 255;
    const int depth = std::min((texpage >> 7) & 3, 2);
    const int shift = 2 - depth;  // log2 of the texels per VRAM column (4, 2 or 1)
    const int page_y = (texpage & 0x10) ? 256 : 0;
    const int first_column = ((texpage & 15) << 6) + (u0 >> shift);
    if (page_y + v0 <= y1 && page_y + v1 >= y0 &&
        columns_meet(first_column, (u1 >> shift) - (u0 >> shift) + 1, x0, x1))
        return true;
    const int clut_row = clut_y & 511;
    return depth < 2 && clut_row >= y0 && clut_row <= y1 && columns_meet(clut_x, depth == 0 ? 16 : 256, x0, x1);
}

void sw_span_color(const RasterTarget& t, int y, int x0, int x1, uint16_t color) {
    if (x0 >= x1) return;
    const SwState& s = sw_state;
    uint16_t* row = t.pixels + static_cast<int64_t>(y) * t.width;
    bool wrote = false;
    if (!s.check_mask && !s.semi) {
        std::fill(row + x0, row + x1, static_cast<uint16_t>(color | (s.set_mask ? 0x8000 : 0)));
        wrote = true;
    } else {
        const PixelOps ops = sw_pixel_ops();
        for (int x = x0; x < x1; x++) wrote |= sw_put_color(ops, row + x, color);
    }
    if (wrote && sw_marks_rows(t)) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(y));
}
