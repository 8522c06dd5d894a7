// Software rasteriser rectangles: flat rectangles with their repeat cache, and textured sprites.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gpu/gpu_registers.h"
#include "gpu/software/sw_internal.h"
#include "gpu/software/sw_span8.h"

namespace {

constexpr int kKeyWords = 24;

// Flat-rectangle repeat cache: a rectangle drawn again onto an area it left unchanged is skipped.
struct RepeatCache {
    uint32_t key[kKeyWords];
    int valid;
    uint32_t counter;
    int verified;
    uint16_t* snap;
    size_t snap_capacity;
    uint16_t* snap_scaled;
    size_t snap_scaled_capacity;
    uint16_t rows[512];
    int row_count;
    uint64_t drawn;
    uint64_t repeats;
};

RepeatCache rc_cache;

void raster_flat_rect(const RasterTarget& t, int x, int y, int w, int h, uint16_t color) {
    const int64_t x_end = static_cast<int64_t>(x) + w - 1, y_end = static_cast<int64_t>(y) + h - 1;
    const int x0 = std::max({x, t.clip_x1, 0});
    const int x1 = static_cast<int>(std::min<int64_t>({x_end, t.clip_x2, t.width - 1}));
    const int y0 = std::max({y, t.clip_y1, 0});
    const int y1 = static_cast<int>(std::min<int64_t>({y_end, t.clip_y2, t.height - 1}));
    if (x0 > x1) return;
    for (int row = y0; row <= y1; row++)
        if (sw_row_drawn(t, row)) sw_span_color(t, row, x0, x1 + 1, color);
}

void draw_flat_rect_all(int x, int y, int w, int h, uint16_t color) {
    SwState& s = sw_state;
    s.change_counter++;
    raster_flat_rect(sw_target_vram(), x, y, w, h, color);
    if (s.scaled) {
        s.change_counter++;
        const int k = s.scale;
        raster_flat_rect(sw_target_scaled(), k * x, k * y, k * w, k * h, color);
    }
    if (s.wide_selected) {
        s.change_counter++;
        const int k = s.scale;
        const int l = s.wide_width - 2 * s.wide_margin;
        if (l > 0 && s.wide_key >= x && x + w - s.wide_key >= l) {
            // Spans the whole 4:3 picture: covers the wide picture edge to edge.
            raster_flat_rect(sw_target_wide(), 0, k * y, k * s.wide_width, k * h, color);
        } else if (sw_wide_stretches()) {
            const int left = sw_wide_stretch_x(x), right = sw_wide_stretch_x(x + w);
            raster_flat_rect(sw_target_wide(), k * sw_wide_column(left), k * y, k * (right - left), k * h, color);
        } else {
            raster_flat_rect(sw_target_wide(), k * sw_wide_column(x), k * y, k * w, k * h, color);
        }
    }
}

bool grow(uint16_t** buffer, size_t* capacity, size_t pixels) {
    if (pixels <= *capacity) return true;
    void* p = std::realloc(*buffer, pixels * sizeof(uint16_t));
    if (!p) return false;
    *buffer = static_cast<uint16_t*>(p);
    *capacity = pixels;
    return true;
}

// Compares a rectangle of a pixel array with a packed snapshot of it.
bool rect_equal(const uint16_t* pixels, int stride, int x, int y, int w, int h, const uint16_t* snap) {
    for (int i = 0; i < h; i++)
        if (std::memcmp(pixels + static_cast<int64_t>(y + i) * stride + x, snap + static_cast<int64_t>(i) * w,
                        static_cast<size_t>(w) * sizeof(uint16_t)) != 0)
            return false;
    return true;
}

// Packs a rectangle of a pixel array into a snapshot.
void rect_copy(const uint16_t* pixels, int stride, int x, int y, int w, int h, uint16_t* snap) {
    for (int i = 0; i < h; i++)
        std::memcpy(snap + static_cast<int64_t>(i) * w, pixels + static_cast<int64_t>(y + i) * stride + x,
                    static_cast<size_t>(w) * sizeof(uint16_t));
}

void put_pointer(uint32_t* words, const void* p) {
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    words[0] = static_cast<uint32_t>(v);
    words[1] = static_cast<uint32_t>(v >> 32);
}

// Texel limits of a scaled sprite axis: the exclusive end is left out.
void scaled_axis_limits(int32_t t0, int32_t t1, int32_t* lo, int32_t* hi) {
    *lo = std::min(t0, t1);
    *hi = std::max(t0, t1);
    if (t1 > t0 && *lo < *hi) (*hi)--;
    if (t1 < t0 && *lo < *hi) (*lo)++;
}

struct Sprite {
    uint16_t texpage;
    int clut_x, clut_y;
    bool filter;
};

// Clipped index range [first, last] of a run of n destination pixels starting at p.
void clip_run(int p, int n, int lo, int hi, int* first, int* last) {
    *first = std::max(0, lo - p);
    *last = static_cast<int>(std::min<int64_t>(n - 1, static_cast<int64_t>(hi) - p));
}

// One unfiltered sprite row: texel u + j / k for the columns j0..j1 (k = 1 skips the division).
template <int kDepth, bool kUnit>
bool sprite_row(uint16_t* row, int x, const TexelRow& tr, int u, int j0, int j1, int k) {
    const SwState& s = sw_state;
    const int mr = s.mod_r, mg = s.mod_g, mb = s.mod_b, raw = sw_plain_texels(s.raw_texture, mr, mg, mb);
    const PixelOps ops = sw_pixel_ops();
    bool wrote = false;
    for (int j = j0; j <= j1; j++) {
        const uint16_t texel = texel_row_at<kDepth>(tr, ((u & 255) + (kUnit ? j : j / k)) & 255);
        wrote |= sw_put_texel(ops, row + (x + j), texel, mr, mg, mb, raw);
    }
    return wrote;
}

template <int kDepth>
bool sprite_row_any(uint16_t* row, int x, const TexelRow& tr, int u, int j0, int j1, int k) {
    return k == 1 ? sprite_row<kDepth, true>(row, x, tr, u, j0, j1, k)
                  : sprite_row<kDepth, false>(row, x, tr, u, j0, j1, k);
}

// The eight-pixel spans of a sprite's rows: texel u + j / k for the columns j from j0 on; each row
// sets its v.
Span8Setup sprite_span8(const TexturePage& p, int depth, int k) {
    const SwState& s = sw_state;
    Span8Setup s8{};
    s8.page = p;
    s8.u = Lanes8{k, 1 / k, 1 % k};
    s8.v = Lanes8{1, 0, 0};
    s8.depth = depth;
    s8.colour = sw_plain_texels(s.raw_texture, s.mod_r, s.mod_g, s.mod_b) ? SPAN8_PLAIN : SPAN8_CONSTANT;
    s8.mr = s.mod_r;
    s8.mg = s.mod_g;
    s8.mb = s.mod_b;
    s8.set_bit = s.set_mask ? 0x8000 : 0;
    return s8;
}

void raster_textured_rect(const RasterTarget& t, int x, int y, int w, int h, int u, int v, const Sprite& sp) {
    const SwState& s = sw_state;
    const int k = t.scale;
    const float bias = sw_filter_bias(k);
    const int depth = (sp.texpage >> 7) & 3;
    const PixelOps ops = sw_pixel_ops();
    int j0, j1, i0, i1;
    clip_run(x, w, std::max(t.clip_x1, 0), std::min(t.clip_x2, t.width - 1), &j0, &j1);
    clip_run(y, h, std::max(t.clip_y1, 0), std::min(t.clip_y2, t.height - 1), &i0, &i1);
    const bool mark = sw_marks_rows(t);
    // Eight pixels at a time where mask testing and blending are off and the sprite reads no texel
    // it draws over.
    const bool span8 = sw_avx2 && !sw_exact_only && !sp.filter && !ops.check_mask && !ops.semi && j0 <= j1 &&
                       !sw_box_meets_texture(t, x + j0, y + i0, x + j1, y + i1, sp.texpage, sp.clut_x, sp.clut_y);
    Span8Row row8{};
    if (span8) {
        sw_span8_begin(sprite_span8(texture_page(sp.texpage, sp.clut_x, sp.clut_y), std::min(depth, 2), k));
        row8.u_q = (u & 255) + j0 / k;
        row8.u_r = j0 % k;
    }
    for (int i = i0; i <= i1; i++) {
        const int row_y = y + i;
        if (!sw_row_drawn(t, row_y)) continue;
        uint16_t* row = t.pixels + static_cast<int64_t>(row_y) * t.width;
        bool wrote = false;
        if (span8) {
            row8.v_q = ((v & 255) + i / k) & 255;
            wrote = sw_span8_row(row8, row + x + j0, j1 - j0 + 1, t.width - (x + j0));
        } else if (sp.filter) {
            for (int j = j0; j <= j1; j++) {
                const uint16_t texel = texel_fetch_bilinear(
                    sp.texpage, sp.clut_x, sp.clut_y,
                    static_cast<float>(j) / static_cast<float>(k) + static_cast<float>(u) + bias,
                    static_cast<float>(i) / static_cast<float>(k) + static_cast<float>(v) + bias);
                wrote |= sw_put_texel(ops, row + (x + j), texel, s.mod_r, s.mod_g, s.mod_b, s.raw_texture);
            }
        } else {
            const TexelRow tr = texel_row(((v & 255) + i / k) & 255, sp.texpage, sp.clut_x, sp.clut_y);
            if (depth == 0)
                wrote = sprite_row_any<0>(row, x, tr, u, j0, j1, k);
            else if (depth == 1)
                wrote = sprite_row_any<1>(row, x, tr, u, j0, j1, k);
            else
                wrote = sprite_row_any<2>(row, x, tr, u, j0, j1, k);
        }
        if (wrote && mark) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(row_y));
    }
}

void raster_textured_rect_scaled(const RasterTarget& t, int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                 const Sprite& sp) {
    if (w <= 0 || h <= 0) return;
    const SwState& s = sw_state;
    const float bias = sw_filter_bias(t.scale);
    int m0, m1, i0, i1;
    clip_run(x, w, std::max(t.clip_x1, 0), std::min(t.clip_x2, t.width - 1), &m0, &m1);
    clip_run(y, h, std::max(t.clip_y1, 0), std::min(t.clip_y2, t.height - 1), &i0, &i1);
    const bool mark = sw_marks_rows(t);
    const int du = u1 - u0, dv = v1 - v0;
    const PixelOps ops = sw_pixel_ops();
    for (int i = i0; i <= i1; i++) {
        const int row_y = y + i;
        if (!sw_row_drawn(t, row_y)) continue;
        const float vf = static_cast<float>(dv) * static_cast<float>(i) / static_cast<float>(h) + static_cast<float>(v0);
        const int vi = ((v0 & 255) + dv * i / h) & 255;
        uint16_t* row = t.pixels + static_cast<int64_t>(row_y) * t.width;
        bool wrote = false;
        for (int m = m0; m <= m1; m++) {
            uint16_t texel;
            if (sp.filter) {
                const float uf =
                    static_cast<float>(du) * static_cast<float>(m) / static_cast<float>(w) + static_cast<float>(u0);
                texel = texel_fetch_bilinear(sp.texpage, sp.clut_x, sp.clut_y, uf + bias, vf + bias);
            } else {
                texel = texel_fetch(((u0 & 255) + m * du / w) & 255, vi, sp.texpage, sp.clut_x, sp.clut_y);
            }
            wrote |= sw_put_texel(ops, row + (x + m), texel, s.mod_r, s.mod_g, s.mod_b, s.raw_texture);
        }
        if (wrote && mark) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(row_y));
    }
}

}  // namespace

extern "C" void sw_draw_flat_rect(int x, int y, int w, int h, uint16_t color) {
    SwState& s = sw_state;
    RepeatCache& c = rc_cache;
    color &= 0x7FFF;
    const int skipped = gpu_raster_skipped_row();

    const int cx1 = std::max({x, s.area_x1, 0});
    const int cx2 = static_cast<int>(std::min<int64_t>({static_cast<int64_t>(x) + w - 1, s.area_x2, 1023}));
    const int cy1 = std::max({y, s.area_y1, 0});
    const int cy2 = static_cast<int>(std::min<int64_t>({static_cast<int64_t>(y) + h - 1, s.area_y2, 511}));
    const bool takes_part = s.vram && !s.wide_selected && w > 0 && h > 0 && cx1 <= cx2 && cy1 <= cy2;
    const int cw = cx2 - cx1 + 1, ch = cy2 - cy1 + 1;
    const int k = s.scale;

    uint32_t key[kKeyWords] = {
        static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(w), static_cast<uint32_t>(h),
        color, static_cast<uint32_t>(s.area_x1), static_cast<uint32_t>(s.area_y1),
        static_cast<uint32_t>(s.area_x2), static_cast<uint32_t>(s.area_y2), static_cast<uint32_t>(s.semi),
        static_cast<uint32_t>(s.semi_mode), static_cast<uint32_t>(s.set_mask), static_cast<uint32_t>(s.check_mask),
        static_cast<uint32_t>(skipped), static_cast<uint32_t>(s.scaled ? k : 1), static_cast<uint32_t>(cx1),
        static_cast<uint32_t>(cy1), static_cast<uint32_t>(cw), static_cast<uint32_t>(ch),
        static_cast<uint32_t>(g_psx_vram_dirty_tracking), 0, 0, 0, 0};
    put_pointer(key + 20, s.vram);
    put_pointer(key + 22, s.scaled);

    const bool same = takes_part && c.valid && c.counter == s.change_counter &&
                      std::memcmp(key, c.key, sizeof key) == 0;
    if (same && c.verified && rect_equal(s.vram, 1024, cx1, cy1, cw, ch, c.snap)) {
        if (g_psx_vram_dirty_tracking)
            for (int i = 0; i < c.row_count; i++) gpu_vram_dirty_mark_row_impl(c.rows[i]);
        c.repeats++;
        return;
    }

    bool snapped = false;
    if (same && grow(&c.snap, &c.snap_capacity, static_cast<size_t>(cw) * ch) &&
        (!s.scaled || grow(&c.snap_scaled, &c.snap_scaled_capacity, static_cast<size_t>(cw) * ch * k * k))) {
        rect_copy(s.vram, 1024, cx1, cy1, cw, ch, c.snap);
        if (s.scaled) rect_copy(s.scaled, s.scaled_width, k * cx1, k * cy1, k * cw, k * ch, c.snap_scaled);
        snapped = true;
    }

    draw_flat_rect_all(x, y, w, h, color);
    c.drawn++;

    // A verified flag belongs to the key it was verified for; a new key starts unverified.
    c.verified = 0;
    if (snapped && rect_equal(s.vram, 1024, cx1, cy1, cw, ch, c.snap) &&
        (!s.scaled || rect_equal(s.scaled, s.scaled_width, k * cx1, k * cy1, k * cw, k * ch, c.snap_scaled))) {
        c.verified = 1;
        if (g_psx_vram_dirty_tracking) {
            c.row_count = 0;
            for (int row = cy1; row <= cy2; row++) {
                if (skipped >= 0 && (row & 1) == skipped) continue;
                if (s.check_mask) {
                    const uint16_t* p = s.vram + row * 1024;
                    bool open = false;
                    for (int col = cx1; col <= cx2 && !open; col++) open = !(p[col] & 0x8000);
                    if (!open) continue;
                }
                c.rows[c.row_count++] = static_cast<uint16_t>(row);
            }
        }
    }
    std::memcpy(c.key, key, sizeof key);
    c.valid = takes_part;
    c.counter = s.change_counter;
}

extern "C" void sw_flat_rect_repeat_stats(uint64_t* out) {
    if (!out) return;
    out[0] = rc_cache.drawn;
    out[1] = rc_cache.repeats;
}

extern "C" void sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y,
                                      uint16_t texpage) {
    SwState& s = sw_state;
    const Sprite sp{texpage, clut_x, clut_y, s.filter_on != 0};
    if (sp.filter) sw_rect_uv_limits(u, u + w - 1, v, v + h - 1);
    s.change_counter++;
    raster_textured_rect(sw_target_vram(), x, y, w, h, u, v, sp);
    if (s.scaled) {
        s.change_counter++;
        const int k = s.scale;
        raster_textured_rect(sw_target_scaled(), k * x, k * y, k * w, k * h, u, v, sp);
    }
    if (s.wide_selected) {
        s.change_counter++;
        const int k = s.scale;
        if (sw_wide_stretches()) {
            const int left = sw_wide_stretch_x(x), right = sw_wide_stretch_x(x + w);
            raster_textured_rect_scaled(sw_target_wide(), k * sw_wide_column(left), k * y, k * (right - left), k * h, u,
                                        v, u + w, v + h, sp);
        } else {
            raster_textured_rect(sw_target_wide(), k * sw_wide_column(x), k * y, k * w, k * h, u, v, sp);
        }
    }
}

// A 16 x 16 textured tile drawn into the selected wide buffer alone, clipped to the whole buffer
// width and the 240 rows from top_row; the tile's modulation (5 bits a channel), raw flag and
// semi-transparency stay in the state afterwards.
extern "C" void sw_wide_emit_tile(int top_row, int x, int y, int u, int v, int clut_x, int clut_y, uint16_t texpage,
                                  uint64_t color_semi, uint64_t mode_raw) {
    SwState& s = sw_state;
    if (!s.wide_selected) return;
    s.change_counter++;
    const uint32_t color = static_cast<uint32_t>(color_semi);
    s.mod_r = static_cast<uint8_t>(color & 0xF8);
    s.mod_g = static_cast<uint8_t>((color >> 8) & 0xF8);
    s.mod_b = static_cast<uint8_t>((color >> 16) & 0xF8);
    s.raw_texture = (mode_raw >> 32) != 0;
    s.semi = (color_semi >> 32) != 0;
    s.semi_mode = static_cast<int>(mode_raw & 3);
    const int k = s.scale;
    RasterTarget t = sw_target_wide();
    t.clip_x1 = 0;
    t.clip_x2 = k * s.wide_width - 1;
    t.clip_y1 = k * top_row;
    t.clip_y2 = k * (top_row + 240) - 1;
    const Sprite sp{texpage, clut_x, clut_y, s.filter_on != 0};
    raster_textured_rect(t, k * sw_wide_column(x), k * y, 16 * k, 16 * k, u, v, sp);
}

extern "C" void sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                             uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
    if (w <= 0 || h <= 0) return;
    SwState& s = sw_state;
    const Sprite sp{texpage, clut_x, clut_y, s.filter_on != 0};
    if (sp.filter) {
        int32_t ulo, uhi, vlo, vhi;
        scaled_axis_limits(u0, u1, &ulo, &uhi);
        scaled_axis_limits(v0, v1, &vlo, &vhi);
        sw_rect_uv_limits(ulo, uhi, vlo, vhi);
    }
    s.change_counter++;
    raster_textured_rect_scaled(sw_target_vram(), x, y, w, h, u0, v0, u1, v1, sp);
    if (s.scaled) {
        s.change_counter++;
        const int k = s.scale;
        raster_textured_rect_scaled(sw_target_scaled(), k * x, k * y, k * w, k * h, u0, v0, u1, v1, sp);
    }
    if (s.wide_selected) {
        s.change_counter++;
        const int k = s.scale;
        const bool stretch = sw_wide_stretches();
        const int left = stretch ? sw_wide_stretch_x(x) : x, right = stretch ? sw_wide_stretch_x(x + w) : x + w;
        raster_textured_rect_scaled(sw_target_wide(), k * sw_wide_column(left), k * y, k * (right - left), k * h, u0,
                                    v0, u1, v1, sp);
    }
}

extern "C" void sw_renderer_reset_for_test(void) {
    rc_cache.valid = 0;
    rc_cache.drawn = rc_cache.repeats = 0;
    sw_renderer_set_scale(1);  // frees the scaled copy
    sw_state = SwState{};
    sw_set_avx2(1);
}
