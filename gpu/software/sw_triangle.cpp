// Software rasteriser triangles: the flat, Gouraud and textured shaders, their set-up and the targets drawn.
#include <algorithm>
#include <climits>
#include <cmath>

#include <immintrin.h>

#include "gpu/software/sw_internal.h"
#include "gpu/software/sw_rows.h"
#include "gpu/software/sw_span8.h"

namespace {

// Draws one triangle into one target: the shader's set-up, then each row's span, unless the
// shader draws the rows itself.
template <class Shader>
void raster_rows(const RasterTarget& t, const int32_t xs[3], const int32_t ys[3], Shader& shader) {
    const TriOrder o = order_vertices(ys);
    if (o.y_bot <= o.y_top) return;
    if constexpr (requires { shader.setup(t, xs, ys); }) shader.setup(t, xs, ys);
    if constexpr (requires { shader.draw_rows(t, xs, o); }) {
        if (shader.draw_rows(t, xs, o)) return;
    }
    sw_walk_rows<Shader::kInterpolates>(t, xs, o, [&](const Row& r, uint16_t* row, int32_t x0, int32_t x1) {
        return shader.span(t, o, r, row, x0, x1);
    });
}

struct FlatShader {
    static constexpr bool kInterpolates = false;
    uint16_t color;
    bool span(const RasterTarget&, const TriOrder&, const Row&, uint16_t* row, int32_t x0, int32_t x1) const {
        const SwState& s = sw_state;
        if (!s.check_mask && !s.semi) {
            std::fill(row + x0, row + x1, static_cast<uint16_t>(color | (s.set_mask ? 0x8000 : 0)));
            return true;
        }
        const PixelOps ops = sw_pixel_ops();
        bool wrote = false;
        for (int32_t x = x0; x < x1; x++) wrote |= sw_put_color(ops, row + x, color);
        return wrote;
    }
};

inline int clamp255(int c) { return c < 0 ? 0 : (c > 255 ? 255 : c); }

// left + trunc(delta x t), limited to 0..255, four lanes at a time.
inline __m128i channel(__m128i left, __m128 delta, __m128 t) {
    __m128i c = _mm_add_epi32(left, _mm_cvttps_epi32(_mm_mul_ps(delta, t)));
    c = _mm_andnot_si128(_mm_cmplt_epi32(c, _mm_setzero_si128()), c);
    const __m128i over = _mm_cmpgt_epi32(c, _mm_set1_epi32(255));
    return _mm_or_si128(_mm_andnot_si128(over, c), _mm_and_si128(over, _mm_set1_epi32(255)));
}

// 8-bit channels truncated to a 15-bit colour (no dithering).
inline __m128i pack_rgb(__m128i r, __m128i g, __m128i b) {
    return _mm_or_si128(_mm_srli_epi32(r, 3),
                        _mm_or_si128(_mm_slli_epi32(_mm_srli_epi32(g, 3), 5), _mm_slli_epi32(_mm_srli_epi32(b, 3), 10)));
}

inline uint16_t pack_rgb(int r, int g, int b) { return static_cast<uint16_t>((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10)); }

// left + trunc(delta x t), limited to 0..255, eight lanes at a time.
[[gnu::target("avx2")]] inline __m256i channel8(__m256i left, __m256 delta, __m256 t) {
    const __m256i c = _mm256_add_epi32(left, _mm256_cvttps_epi32(_mm256_mul_ps(delta, t)));
    return _mm256_min_epi32(_mm256_max_epi32(c, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

[[gnu::target("avx2")]] inline __m256i pack_rgb8(__m256i r, __m256i g, __m256i b) {
    return _mm256_or_si256(_mm256_srli_epi32(r, 3), _mm256_or_si256(_mm256_slli_epi32(_mm256_srli_epi32(g, 3), 5),
                                                                     _mm256_slli_epi32(_mm256_srli_epi32(b, 3), 10)));
}

// The Gouraud span's sixteen-pixel steps with the float operations of the four-lane loop; returns
// the first pixel left for it.
[[gnu::target("avx2")]] int32_t gouraud_span_avx2(uint16_t* row, int32_t x, int32_t x1, int32_t left, float width,
                                                 const float (&delta)[3], const int (&first)[3], uint16_t bit15) {
    const __m256 vwidth = _mm256_set1_ps(width);
    const __m256 vdr = _mm256_set1_ps(delta[0]), vdg = _mm256_set1_ps(delta[1]), vdb = _mm256_set1_ps(delta[2]);
    const __m256i vlr = _mm256_set1_epi32(first[0]), vlg = _mm256_set1_epi32(first[1]), vlb = _mm256_set1_epi32(first[2]);
    const __m256i vbit15 = _mm256_set1_epi16(static_cast<short>(bit15));
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (; x + 16 <= x1; x += 16) {
        const __m256i i0 = _mm256_add_epi32(_mm256_set1_epi32(x - left), lanes);
        const __m256i i1 = _mm256_add_epi32(i0, _mm256_set1_epi32(8));
        const __m256 t0 = _mm256_div_ps(_mm256_cvtepi32_ps(i0), vwidth);
        const __m256 t1 = _mm256_div_ps(_mm256_cvtepi32_ps(i1), vwidth);
        const __m256i c0 = pack_rgb8(channel8(vlr, vdr, t0), channel8(vlg, vdg, t0), channel8(vlb, vdb, t0));
        const __m256i c1 = pack_rgb8(channel8(vlr, vdr, t1), channel8(vlg, vdg, t1), channel8(vlb, vdb, t1));
        // The pack interleaves the 128-bit halves: pixels 0-3, 8-11, 4-7, 12-15 until permuted.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(c0, c1), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), _mm256_or_si256(packed, vbit15));
    }
    return x;
}

struct GouraudShader {
    static constexpr bool kInterpolates = true;
    int ch[3][3];  // [vertex][channel], 8-bit

    bool span(const RasterTarget&, const TriOrder& o, const Row& r, uint16_t* row, int32_t x0, int32_t x1) const {
        int long_c[3], short_c[3];
        for (int k = 0; k < 3; k++) {
            long_c[k] = ch[o.top][k] + static_cast<int>(static_cast<float>(ch[o.bot][k] - ch[o.top][k]) * r.q);
            short_c[k] = ch[r.seg_start][k] +
                         static_cast<int>(static_cast<float>(ch[r.seg_end][k] - ch[r.seg_start][k]) * r.s);
        }
        const int* lc = r.xs < r.xl ? short_c : long_c;
        const int* rc = r.xs < r.xl ? long_c : short_c;
        // The span is non-empty, so right > left and the width is positive.
        const float width = static_cast<float>(r.right - r.left);
        const float dr = static_cast<float>(rc[0] - lc[0]);
        const float dg = static_cast<float>(rc[1] - lc[1]);
        const float db = static_cast<float>(rc[2] - lc[2]);
        const int lr = lc[0], lg = lc[1], lb = lc[2];
        const int32_t left = r.left;
        const SwState& s = sw_state;
        if (!s.check_mask && !s.semi) {
            const uint16_t bit15 = s.set_mask ? 0x8000 : 0;
            int32_t x = x0;
            // Eight pixels at a time with the same float operations as the scalar loop below.
            const __m128 vwidth = _mm_set1_ps(width);
            const __m128 vdr = _mm_set1_ps(dr), vdg = _mm_set1_ps(dg), vdb = _mm_set1_ps(db);
            const __m128i vlr = _mm_set1_epi32(lr), vlg = _mm_set1_epi32(lg), vlb = _mm_set1_epi32(lb);
            const __m128i vbit15 = _mm_set1_epi16(static_cast<short>(bit15));
            if (sw_avx2 && !sw_exact_only) {
                const float delta[3] = {dr, dg, db};
                const int first[3] = {lr, lg, lb};
                x = gouraud_span_avx2(row, x, x1, left, width, delta, first, bit15);
            }
            for (; x + 8 <= x1; x += 8) {
                const __m128i i0 = _mm_add_epi32(_mm_set1_epi32(x - left), _mm_setr_epi32(0, 1, 2, 3));
                const __m128i i1 = _mm_add_epi32(i0, _mm_set1_epi32(4));
                const __m128 t0 = _mm_div_ps(_mm_cvtepi32_ps(i0), vwidth);
                const __m128 t1 = _mm_div_ps(_mm_cvtepi32_ps(i1), vwidth);
                const __m128i c0 = pack_rgb(channel(vlr, vdr, t0), channel(vlg, vdg, t0), channel(vlb, vdb, t0));
                const __m128i c1 = pack_rgb(channel(vlr, vdr, t1), channel(vlg, vdg, t1), channel(vlb, vdb, t1));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_packs_epi32(c0, c1), vbit15));
            }
            for (; x < x1; x++) {
                const float t = static_cast<float>(x - left) / width;
                const int cr = clamp255(lr + static_cast<int>(dr * t));
                const int cg = clamp255(lg + static_cast<int>(dg * t));
                const int cb = clamp255(lb + static_cast<int>(db * t));
                row[x] = static_cast<uint16_t>(pack_rgb(cr, cg, cb) | bit15);
            }
            return true;
        }
        const PixelOps ops = sw_pixel_ops();
        bool wrote = false;
        for (int32_t x = x0; x < x1; x++) {
            const float t = static_cast<float>(x - left) / width;
            const int cr = clamp255(lr + static_cast<int>(dr * t));
            const int cg = clamp255(lg + static_cast<int>(dg * t));
            const int cb = clamp255(lb + static_cast<int>(db * t));
            wrote |= sw_put_color(ops, row + x, pack_rgb(cr, cg, cb));
        }
        return wrote;
    }
};

// Float to int truncating toward zero; out-of-range values and NaN give INT_MIN.
inline int32_t trunc_to_int(float f) {
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return INT_MIN;
    return static_cast<int32_t>(f);
}

// left + (right - left) x t truncated, four lanes.
inline void store_lerp(int32_t* out, float left, float right, __m128 t) {
    const __m128 v = _mm_add_ps(_mm_set1_ps(left), _mm_mul_ps(_mm_set1_ps(right - left), t));
    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(v));
}

// sw_modulate of four texels (the low four 16-bit lanes) by four 8-bit colours whose channels
// are first limited to 0..255.
inline __m128i modulate4(__m128i t, __m128i rs, __m128i gs, __m128i bs) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c31 = _mm_set1_epi16(31);
    const __m128i c255 = _mm_set1_epi16(255);
    auto limit = [&](__m128i lanes) {
        // Saturating packs keep the order; INT_MIN and negatives become 0 and large values 255.
        const __m128i packed = _mm_packs_epi32(lanes, zero);
        return _mm_min_epi16(_mm_max_epi16(packed, zero), c255);
    };
    // A 5-bit texel channel times an 8-bit colour stays below 8,192: the 16-bit lanes hold it.
    const __m128i r = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(t, c31), limit(rs)), 7), c31);
    const __m128i g =
        _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 5), c31), limit(gs)), 7), c31);
    const __m128i b =
        _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 10), c31), limit(bs)), 7), c31);
    return _mm_or_si128(r, _mm_or_si128(_mm_slli_epi16(g, 5), _mm_slli_epi16(b, 10)));
}

inline void modulate4(const uint16_t* texels, const int32_t* rs, const int32_t* gs, const int32_t* bs,
                      uint16_t* colors) {
    auto load = [](const void* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
    _mm_store_si128(reinterpret_cast<__m128i*>(colors), modulate4(load(texels), load(rs), load(gs), load(bs)));
}

// left + (right - left) x t truncated, four lanes, in a register.
inline __m128i lerp4(float left, float right, __m128 t) {
    return _mm_cvttps_epi32(_mm_add_ps(_mm_set1_ps(left), _mm_mul_ps(_mm_set1_ps(right - left), t)));
}

// Four modulated texels written where mask testing and blending are off: a zero texel keeps the
// destination, bit 15 comes from the set-mask bit or the texel. Returns whether one was written.
inline bool put_modulated4(uint16_t* p, __m128i texels, __m128i colors, uint16_t set_bit) {
    const __m128i bit15 = set_bit ? _mm_set1_epi16(static_cast<short>(set_bit))
                                  : _mm_and_si128(texels, _mm_set1_epi16(static_cast<short>(0x8000)));
    const __m128i out = _mm_or_si128(colors, bit15);
    const __m128i keep = _mm_cmpeq_epi16(texels, _mm_setzero_si128());
    const __m128i dst = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_or_si128(_mm_and_si128(keep, dst), _mm_andnot_si128(keep, out)));
    return (_mm_movemask_epi8(keep) & 0xFF) != 0xFF;
}

// One texture coordinate over a triangle as the console spreads it: a plane through the three
// vertices, anchored at the first vertex, so a pixel's coordinate depends only on its position.
// Kept as the exact fraction num / d (d > 0): the unfiltered texel is floor(num / d).
struct TexPlane {
    int64_t d;
    int64_t dx, dy;  // numerator steps per pixel and per row
    int64_t num0;    // numerator at the anchor
    int32_t x0, y0;

    void setup(const int32_t xs[3], const int32_t ys[3], const int32_t ts[3]) {
        const int64_t ex1 = xs[1] - xs[0], ey1 = ys[1] - ys[0];
        const int64_t ex2 = xs[2] - xs[0], ey2 = ys[2] - ys[0];
        const int64_t dt1 = ts[1] - ts[0], dt2 = ts[2] - ts[0];
        d = ex1 * ey2 - ex2 * ey1;  // non-zero: degenerate triangles are not drawn
        dx = dt1 * ey2 - dt2 * ey1;
        dy = dt2 * ex1 - dt1 * ex2;
        if (d < 0) {
            d = -d;
            dx = -dx;
            dy = -dy;
        }
        num0 = static_cast<int64_t>(ts[0]) * d;
        x0 = xs[0];
        y0 = ys[0];
    }
    int64_t numerator(int32_t x, int32_t y) const { return num0 + dx * (x - x0) + dy * (y - y0); }
    float value(int32_t x, int32_t y) const {
        return static_cast<float>(static_cast<double>(numerator(x, y)) / static_cast<double>(d));
    }
};

// The same plane for a real-valued attribute (the perspective products and weights), kept as a
// numerator over the plane's d so that ratios of two of them need no division by d.
struct RealPlane {
    double num0, dx, dy;
    int32_t x0, y0;

    void setup(const int32_t xs[3], const int32_t ys[3], const float as[3], int64_t signed_d) {
        const double ex1 = xs[1] - xs[0], ey1 = ys[1] - ys[0];
        const double ex2 = xs[2] - xs[0], ey2 = ys[2] - ys[0];
        const double da1 = static_cast<double>(as[1]) - as[0], da2 = static_cast<double>(as[2]) - as[0];
        const double sign = signed_d < 0 ? -1.0 : 1.0;
        dx = sign * (da1 * ey2 - da2 * ey1);
        dy = sign * (da2 * ex1 - da1 * ex2);
        num0 = static_cast<double>(as[0]) * static_cast<double>(signed_d < 0 ? -signed_d : signed_d);
        x0 = xs[0];
        y0 = ys[0];
    }
    double numerator(int32_t x, int32_t y) const { return num0 + dx * (x - x0) + dy * (y - y0); }
};

// Float to int rounding down; out-of-range values and NaN give INT_MIN.
inline int32_t floor_to_int(float f) {
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return INT_MIN;
    return static_cast<int32_t>(std::floor(f));
}

// Steps floor(num / d) along a row one pixel at a time without dividing.
struct TexStepper {
    int64_t q, r, d, step_q, step_r;

    TexStepper(const TexPlane& p, int32_t x, int32_t y) : d(p.d) {
        const int64_t n = p.numerator(x, y);
        q = floor_div(n, d);
        r = n - q * d;
        step_q = floor_div(p.dx, d);
        step_r = p.dx - step_q * d;
    }
    int32_t next() {
        const int32_t out = static_cast<int32_t>(q);
        q += step_q;
        r += step_r;
        if (r >= d) {
            r -= d;
            ++q;
        }
        return out;
    }
};

// TexStepper for four neighbouring pixels at once, stepping four pixels a time. Only the low
// 32 bits of each quotient are kept, which is all a texel coordinate uses (it is taken & 255).
struct TexStepper4 {
    __m128i q, r, d_less1, d, step_q, step_r;

    // Whether the remainders (below 2 d while stepping) fit signed 32-bit lanes.
    static bool fits(const TexStepper& s) { return s.d < (int64_t{1} << 30); }

    // Takes the next four pixels of s (s itself is left as it was).
    void start(TexStepper s) {
        alignas(16) int32_t lq[4], lr[4];
        for (int k = 0; k < 4; k++) {
            lq[k] = static_cast<int32_t>(s.q);
            lr[k] = static_cast<int32_t>(s.r);
            s.next();
        }
        int64_t sq = 4 * s.step_q, sr = 4 * s.step_r;
        while (sr >= s.d) {
            sr -= s.d;
            ++sq;
        }
        q = _mm_load_si128(reinterpret_cast<const __m128i*>(lq));
        r = _mm_load_si128(reinterpret_cast<const __m128i*>(lr));
        d = _mm_set1_epi32(static_cast<int32_t>(s.d));
        d_less1 = _mm_set1_epi32(static_cast<int32_t>(s.d - 1));
        step_q = _mm_set1_epi32(static_cast<int32_t>(sq));
        step_r = _mm_set1_epi32(static_cast<int32_t>(sr));
    }

    [[gnu::always_inline]] void advance() {
        q = _mm_add_epi32(q, step_q);
        r = _mm_add_epi32(r, step_r);
        const __m128i carry = _mm_cmpgt_epi32(r, d_less1);
        r = _mm_sub_epi32(r, _mm_and_si128(carry, d));
        q = _mm_sub_epi32(q, carry);
    }
};

// The per-pixel step of a plane's coordinate along a row, as the eight-pixel lanes take it.
Lanes8 plane_lanes8(const TexPlane& p) {
    const int64_t step_q = floor_div(p.dx, p.d);
    return Lanes8{static_cast<int32_t>(p.d), static_cast<int32_t>(step_q), static_cast<int32_t>(p.dx - step_q * p.d)};
}

// texel_page_at of four coordinate lanes (taken & 255 first): the texels in the low four 16-bit
// lanes. The VRAM addresses are worked out in the lanes, the loads are scalar.
template <int kDepth>
[[gnu::always_inline]] inline __m128i texels4(const TexturePage& p, __m128i us, __m128i vs) {
    const __m128i u = _mm_or_si128(_mm_and_si128(us, _mm_set1_epi32(p.u_and & 255)), _mm_set1_epi32(p.u_or));
    const __m128i v = _mm_or_si128(_mm_and_si128(vs, _mm_set1_epi32(p.v_and & 255)), _mm_set1_epi32(p.v_or));
    // The window keeps both below 256, so the row needs no wrap: row_offset is 0 or 256.
    const __m128i rows = _mm_slli_epi32(_mm_add_epi32(v, _mm_set1_epi32(p.row_offset)), 10);
    constexpr int kShift = kDepth == 0 ? 2 : kDepth == 1 ? 1 : 0;
    const __m128i columns =
        _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(p.base), _mm_srli_epi32(u, kShift)), _mm_set1_epi32(1023));
    alignas(16) int32_t at[4], shift[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(rows, columns));
    uint16_t t[4];
    if constexpr (kDepth == 2) {
        for (int k = 0; k < 4; k++) t[k] = p.vram[at[k]];
    } else {
        // The index's bit position in its halfword: (u & 3) x 4 or (u & 1) x 8.
        constexpr int kLow = kDepth == 0 ? 3 : 1, kBits = kDepth == 0 ? 2 : 3, kMask = kDepth == 0 ? 15 : 255;
        _mm_store_si128(reinterpret_cast<__m128i*>(shift), _mm_slli_epi32(_mm_and_si128(u, _mm_set1_epi32(kLow)), kBits));
        if (p.clut_x + kMask <= 1023) {
            // No index reaches past the end of the CLUT row.
            const uint16_t* clut = p.clut + p.clut_x;
            for (int k = 0; k < 4; k++) t[k] = clut[(p.vram[at[k]] >> shift[k]) & kMask];
        } else {
            for (int k = 0; k < 4; k++) t[k] = p.clut[(p.clut_x + ((p.vram[at[k]] >> shift[k]) & kMask)) & 1023];
        }
    }
    return _mm_setr_epi16(static_cast<short>(t[0]), static_cast<short>(t[1]), static_cast<short>(t[2]),
                          static_cast<short>(t[3]), 0, 0, 0, 0);
}

// The modulation colour of shaded textured triangles, spread along the edges and spans.
enum { A_R, A_G, A_B };

template <bool kShaded, bool kPerspective, bool kFilter>
struct TexturedShader {
    static constexpr bool kInterpolates = true;
    alignas(16) float a[3][4];  // [vertex][channel], 8-bit values; the fourth lane unused
    int32_t us[3], vs[3];
    float uws[3], vws[3], ws[3];  // perspective: u x w, v x w and w per vertex
    TexPlane plane_u, plane_v;    // of the target being drawn
    RealPlane plane_uw, plane_vw, plane_w;
    uint16_t texpage;
    int clut_x, clut_y;
    int raw;
    float bias;

    bool sequential;              // the triangle may draw over texels or CLUT entries it reads
    TexturePage page;
    bool span8;                   // the rows go through the eight-pixel spans

    // The least and greatest texel coordinate of an affine plane over the box: a plane is linear,
    // so its extremes over the box are at the corners.
    static void plane_range(const TexPlane& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int* lo, int* hi) {
        *lo = 0;
        *hi = 255;
        if (p.d == 0) return;
        const int64_t c[4] = {floor_div(p.numerator(x0, y0), p.d), floor_div(p.numerator(x1, y0), p.d),
                              floor_div(p.numerator(x0, y1), p.d), floor_div(p.numerator(x1, y1), p.d)};
        const int64_t l = std::min({c[0], c[1], c[2], c[3]}), h = std::max({c[0], c[1], c[2], c[3]});
        // Past 0..255 the coordinates wrap: the whole page.
        if (l < 0 || h > 255) return;
        *lo = static_cast<int>(l);
        *hi = static_cast<int>(h);
    }

    // Whether drawing into t may change what the triangle samples: then each pixel must see the
    // pixels drawn before it, and the spans run one pixel at a time. The affine planes (set up
    // first) narrow the texels read to those of the drawn box.
    bool samples_own_target(const RasterTarget& t, const int32_t xs[3], const int32_t ys[3]) const {
        const int32_t x0 = std::max({std::min({xs[0], xs[1], xs[2]}), t.clip_x1, 0});
        const int32_t x1 = std::min({std::max({xs[0], xs[1], xs[2]}), t.clip_x2, t.width - 1});
        const int32_t y0 = std::max({std::min({ys[0], ys[1], ys[2]}), t.clip_y1, 0});
        const int32_t y1 = std::min({std::max({ys[0], ys[1], ys[2]}), t.clip_y2, t.height - 1});
        // The page test is cheap and settles most triangles; the planes only narrow a meeting.
        if (!sw_box_meets_texture(t, x0, y0, x1, y1, texpage, clut_x, clut_y)) return false;
        if constexpr (kPerspective || kFilter) {
            return true;
        } else {
            int u0, u1, v0, v1;
            plane_range(plane_u, x0, y0, x1, y1, &u0, &u1);
            plane_range(plane_v, x0, y0, x1, y1, &v0, &v1);
            return sw_box_meets_texels(t, x0, y0, x1, y1, texpage, clut_x, clut_y, u0, u1, v0, v1);
        }
    }

    void setup(const RasterTarget& t, const int32_t xs[3], const int32_t ys[3]) {
        plane_u.setup(xs, ys, us);
        plane_v.setup(xs, ys, vs);
        sequential = samples_own_target(t, xs, ys);
        page = texture_page(texpage, clut_x, clut_y);
        span8 = false;
        if constexpr (!kPerspective && !kFilter) {
            const SwState& s = sw_state;
            const PixelOps ops = sw_pixel_ops();
            // Both planes share d, the remainders must fit the lanes and the numerators doubles, and a
            // pixel's index in its row (below the triangle's width) must be a whole float.
            const auto near = [](int32_t x) { return static_cast<uint32_t>(x) + (1u << 22) < (1u << 23); };
            span8 = !sequential && sw_avx2 && !sw_exact_only && !ops.check_mask && !ops.semi &&
                    plane_u.d < (int64_t{1} << 30) && t.width < 65536 && t.height < 65536 &&
                    sw_span8_plane_fits(span8_plane(plane_u)) && sw_span8_plane_fits(span8_plane(plane_v)) &&
                    near(xs[0]) && near(xs[1]) && near(xs[2]);
            if (span8) {
                Span8Setup s8;
                s8.page = page;
                s8.u = plane_lanes8(plane_u);
                s8.v = plane_lanes8(plane_v);
                s8.depth = std::min((texpage >> 7) & 3, 2);
                const int plain = kShaded ? raw : sw_plain_texels(raw, s.mod_r, s.mod_g, s.mod_b);
                s8.colour = plain ? SPAN8_PLAIN : kShaded ? SPAN8_SHADED : SPAN8_CONSTANT;
                s8.mr = s.mod_r;
                s8.mg = s.mod_g;
                s8.mb = s.mod_b;
                s8.set_bit = ops.set_bit;
                sw_span8_begin(s8);
            }
        }
        if constexpr (kPerspective) {
            const int64_t signed_d = static_cast<int64_t>(xs[1] - xs[0]) * (ys[2] - ys[0]) -
                                     static_cast<int64_t>(xs[2] - xs[0]) * (ys[1] - ys[0]);
            plane_uw.setup(xs, ys, uws, signed_d);
            plane_vw.setup(xs, ys, vws, signed_d);
            plane_w.setup(xs, ys, ws, signed_d);
        }
    }

    // The perspective-correct coordinates of a pixel; false where the weight is too small to
    // divide by, and the affine planes hold.
    bool perspective_coordinates(int32_t x, int32_t y, float* u, float* v) const {
        const double nw = plane_w.numerator(x, y);
        if (!(static_cast<float>(nw / static_cast<double>(plane_u.d)) > 1e-12f)) return false;
        *u = static_cast<float>(plane_uw.numerator(x, y) / nw);
        *v = static_cast<float>(plane_vw.numerator(x, y) / nw);
        return true;
    }

    // The affine unfiltered span, four pixels at a time: exact texel coordinates, and for shaded
    // triangles four colours with the float operations of the scalar loop.
    template <int kDepth>
    bool affine_span(const TexturePage& p, const float* la, const float* ra, float d, const Row& r, uint16_t* row,
                     int32_t x0, int32_t x1, int plain) const {
        const SwState& s = sw_state;
        const int mr = s.mod_r, mg = s.mod_g, mb = s.mod_b;
        const __m128 vd = _mm_set1_ps(d);
        alignas(16) int32_t tu[4], tv[4], rs[4], gs[4], bs[4];
        alignas(16) uint16_t texels_at[8] = {};
        TexStepper su(plane_u, x0, r.y), sv(plane_v, x0, r.y);
        // The four-lane steppers take over where their remainders fit 32-bit lanes.
        const bool lanes = !sw_exact_only && TexStepper4::fits(su) && TexStepper4::fits(sv);
        TexStepper4 su4{}, sv4{};
        if (lanes) {
            su4.start(su);
            sv4.start(sv);
        }
        const PixelOps ops = sw_pixel_ops();
        const bool fast_write = !sw_exact_only && !ops.check_mask && !ops.semi;
        bool wrote = false;
        for (int32_t x = x0; x < x1; x += 4) {
            const int n = x1 - x < 4 ? x1 - x : 4;
            __m128i texels;
            if (lanes) {
                texels = texels4<kDepth>(p, su4.q, sv4.q);
                su4.advance();
                sv4.advance();
            } else {
                for (int k = 0; k < n; k++) {
                    tu[k] = su.next();
                    tv[k] = sv.next();
                }
                for (int k = 0; k < 4; k++)
                    texels_at[k] = k < n ? texel_page_at<kDepth>(p, tu[k] & 255, tv[k] & 255) : 0;
                texels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(texels_at));
            }
            if (fast_write && n == 4) {
                __m128i colors;
                if (plain) {
                    colors = _mm_and_si128(texels, _mm_set1_epi16(0x7FFF));
                } else if constexpr (kShaded) {
                    const __m128i i = _mm_add_epi32(_mm_set1_epi32(x - r.left), _mm_setr_epi32(0, 1, 2, 3));
                    const __m128 t = _mm_div_ps(_mm_cvtepi32_ps(i), vd);
                    colors = modulate4(texels, lerp4(la[A_R], ra[A_R], t), lerp4(la[A_G], ra[A_G], t),
                                       lerp4(la[A_B], ra[A_B], t));
                } else {
                    colors = modulate4(texels, _mm_set1_epi32(mr), _mm_set1_epi32(mg), _mm_set1_epi32(mb));
                }
                wrote |= put_modulated4(row + x, texels, colors, ops.set_bit);
                continue;
            }
            _mm_storel_epi64(reinterpret_cast<__m128i*>(texels_at), texels);
            if constexpr (kShaded) {
                if (!raw) {
                    const __m128i i = _mm_add_epi32(_mm_set1_epi32(x - r.left), _mm_setr_epi32(0, 1, 2, 3));
                    const __m128 t = _mm_div_ps(_mm_cvtepi32_ps(i), vd);
                    store_lerp(rs, la[A_R], ra[A_R], t);
                    store_lerp(gs, la[A_G], ra[A_G], t);
                    store_lerp(bs, la[A_B], ra[A_B], t);
                    alignas(16) uint16_t colors[8];
                    modulate4(texels_at, rs, gs, bs, colors);
                    for (int k = 0; k < n; k++) wrote |= sw_put_modulated(ops, row + x + k, texels_at[k], colors[k]);
                    continue;
                }
            }
            for (int k = 0; k < n; k++) {
                const uint16_t texel = texels_at[k];
                if constexpr (kShaded)
                    wrote |= sw_put_texel(ops, row + x + k, texel, 0, 0, 0, 1);  // raw: not modulated
                else
                    wrote |= sw_put_texel(ops, row + x + k, texel, mr, mg, mb, plain);
            }
        }
        return wrote;
    }

    // The plane as the eight-pixel spans take it: the numerator at pixel (0, 0).
    static Span8Plane span8_plane(const TexPlane& p) {
        return Span8Plane{p.num0 - p.dx * p.x0 - p.dy * p.y0, p.dx, p.dy, p.d};
    }

    // The eight-pixel spans draw every row where set-up chose them.
    bool draw_rows(const RasterTarget& t, const int32_t xs[3], const TriOrder& o) const {
        if (!span8) return false;
        Span8Triangle tri;
        tri.u = span8_plane(plane_u);
        tri.v = span8_plane(plane_v);
        static_assert(sizeof(tri.colour) == sizeof(a));
        std::copy(&a[0][0], &a[0][0] + 12, &tri.colour[0][0]);
        sw_span8_triangle(t, xs, o, tri);
        return true;
    }

    bool span(const RasterTarget&, const TriOrder& o, const Row& r, uint16_t* row, int32_t x0, int32_t x1) const {
        alignas(16) float long_a[4] = {}, short_a[4] = {};
        if constexpr (kShaded) {
            // The channels side by side, each with the operations of a + (b - a) x t.
            const auto along = [this](int from, int to, float t, float* out) {
                const __m128 va = _mm_load_ps(a[from]);
                _mm_store_ps(out, _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(_mm_load_ps(a[to]), va), _mm_set1_ps(t))));
            };
            along(o.top, o.bot, r.q, long_a);
            along(r.seg_start, r.seg_end, r.s, short_a);
        }
        const float* la = r.xs < r.xl ? short_a : long_a;
        const float* ra = r.xs < r.xl ? long_a : short_a;
        const float d = r.xs == r.xl ? 1.0f : static_cast<float>(r.right - r.left);
        const SwState& s = sw_state;
        const int mr = s.mod_r, mg = s.mod_g, mb = s.mod_b;
        const int plain = kShaded ? raw : sw_plain_texels(raw, mr, mg, mb);
        const PixelOps ops = sw_pixel_ops();
        bool wrote = false;
        if constexpr (!kPerspective && !kFilter) {
            if (!sequential) {
                switch ((texpage >> 7) & 3) {
                case 0: return affine_span<0>(page, la, ra, d, r, row, x0, x1, plain);
                case 1: return affine_span<1>(page, la, ra, d, r, row, x0, x1, plain);
                default: return affine_span<2>(page, la, ra, d, r, row, x0, x1, plain);
                }
            }
        }
        for (int32_t x = x0; x < x1; x++) {
            float u = 0.0f, v = 0.0f;
            bool projected = false;
            if constexpr (kPerspective) projected = perspective_coordinates(x, r.y, &u, &v);
            uint16_t texel;
            if constexpr (kFilter) {
                if (!projected) {
                    u = plane_u.value(x, r.y);
                    v = plane_v.value(x, r.y);
                }
                texel = texel_fetch_bilinear(texpage, clut_x, clut_y, u + bias, v + bias);
            } else if (projected) {
                texel = texel_fetch(floor_to_int(u) & 255, floor_to_int(v) & 255, texpage, clut_x, clut_y);
            } else {
                const int64_t tu = floor_div(plane_u.numerator(x, r.y), plane_u.d);
                const int64_t tv = floor_div(plane_v.numerator(x, r.y), plane_v.d);
                texel = texel_fetch(static_cast<int>(tu & 255), static_cast<int>(tv & 255), texpage, clut_x, clut_y);
            }
            if constexpr (kShaded) {
                const float t = static_cast<float>(x - r.left) / d;
                const int cr = clamp255(trunc_to_int(la[A_R] + (ra[A_R] - la[A_R]) * t));
                const int cg = clamp255(trunc_to_int(la[A_G] + (ra[A_G] - la[A_G]) * t));
                const int cb = clamp255(trunc_to_int(la[A_B] + (ra[A_B] - la[A_B]) * t));
                wrote |= sw_put_texel(ops, row + x, texel, cr, cg, cb, raw);
            } else {
                wrote |= sw_put_texel(ops, row + x, texel, mr, mg, mb, plain);
            }
        }
        return wrote;
    }
};

// Vertices of the scaled copy: scaled integers, or the armed precise positions rounded.
void scaled_vertices(const int32_t xs[3], const int32_t ys[3], int32_t sx[3], int32_t sy[3]) {
    const SwState& s = sw_state;
    for (int k = 0; k < 3; k++) {
        if (s.precise_armed) {
            sx[k] = sw_scale_precise(s.scale, s.precise_x[k]);
            sy[k] = sw_scale_precise(s.scale, s.precise_y[k]);
        } else {
            sx[k] = xs[k] * s.scale;
            sy[k] = ys[k] * s.scale;
        }
    }
}

// Vertices of the wide target: the scaled vertices moved to the wide columns, x stretched first
// when the triangle is a backdrop.
void wide_vertices(const int32_t xs[3], const int32_t ys[3], int32_t wx[3], int32_t wy[3]) {
    const SwState& s = sw_state;
    const bool stretch = !s.precise_armed && sw_wide_stretches();
    for (int k = 0; k < 3; k++) {
        if (s.precise_armed) {
            wx[k] = s.scale * sw_wide_column(0) + sw_scale_precise(s.scale, s.precise_x[k]);
            wy[k] = sw_scale_precise(s.scale, s.precise_y[k]);
        } else {
            wx[k] = s.scale * sw_wide_column(stretch ? sw_wide_stretch_x(xs[k]) : xs[k]);
            wy[k] = s.scale * ys[k];
        }
    }
}

// Draws one triangle into VRAM and, when they exist, the scaled copy and the selected wide buffer;
// then disarms the triangle.
template <class Shader>
void draw_all(const int32_t xs[3], const int32_t ys[3], Shader& shader) {
    SwState& s = sw_state;
    s.change_counter++;
    raster_rows(sw_target_vram(), xs, ys, shader);
    if (s.scaled) {
        s.change_counter++;
        int32_t sx[3], sy[3];
        scaled_vertices(xs, ys, sx, sy);
        const RasterTarget t = sw_target_scaled();
        if constexpr (requires { shader.bias; }) shader.bias = sw_filter_bias(t.scale);
        raster_rows(t, sx, sy, shader);
    }
    if (s.wide_selected) {
        s.change_counter++;
        int32_t wx[3], wy[3];
        wide_vertices(xs, ys, wx, wy);
        const RasterTarget t = sw_target_wide();
        if constexpr (requires { shader.bias; }) shader.bias = sw_filter_bias(t.scale);
        raster_rows(t, wx, wy, shader);
    }
    sw_disarm_triangle();
}

bool degenerate(const int32_t xs[3], const int32_t ys[3]) {
    return static_cast<int64_t>(xs[1] - xs[0]) * (ys[2] - ys[0]) ==
           static_cast<int64_t>(xs[2] - xs[0]) * (ys[1] - ys[0]);
}

template <bool kShaded, bool kPerspective, bool kFilter>
void draw_textured(const int32_t xs[3], const int32_t ys[3], const int32_t us[3], const int32_t vs[3],
                   const uint32_t colors[3], uint16_t texpage, int clut_x, int clut_y, int raw) {
    TexturedShader<kShaded, kPerspective, kFilter> shader;
    for (int k = 0; k < 3; k++) {
        shader.us[k] = us[k];
        shader.vs[k] = vs[k];
        if constexpr (kPerspective) {
            const float w = sw_state.perspective_w[k];
            shader.uws[k] = static_cast<float>(us[k]) * w;
            shader.vws[k] = static_cast<float>(vs[k]) * w;
            shader.ws[k] = w;
        }
        shader.a[k][A_R] = static_cast<float>(colors[k] & 0xFF);
        shader.a[k][A_G] = static_cast<float>((colors[k] >> 8) & 0xFF);
        shader.a[k][A_B] = static_cast<float>((colors[k] >> 16) & 0xFF);
        shader.a[k][3] = 0.0f;
    }
    shader.texpage = texpage;
    shader.clut_x = clut_x;
    shader.clut_y = clut_y;
    shader.raw = raw;
    shader.bias = sw_filter_bias(1);
    draw_all(xs, ys, shader);
}

template <bool kShaded>
void draw_textured_any(const int32_t xs[3], const int32_t ys[3], const int32_t us[3], const int32_t vs[3],
                       const uint32_t colors[3], uint16_t texpage, int clut_x, int clut_y, int raw) {
    if (degenerate(xs, ys)) {
        sw_disarm_triangle();
        return;
    }
    const bool filter = sw_state.filter_on != 0;
    if (filter) sw_tri_uv_limits(xs, ys, us, vs);
    if (sw_state.perspective_armed) {
        if (filter)
            draw_textured<kShaded, true, true>(xs, ys, us, vs, colors, texpage, clut_x, clut_y, raw);
        else
            draw_textured<kShaded, true, false>(xs, ys, us, vs, colors, texpage, clut_x, clut_y, raw);
    } else {
        if (filter)
            draw_textured<kShaded, false, true>(xs, ys, us, vs, colors, texpage, clut_x, clut_y, raw);
        else
            draw_textured<kShaded, false, false>(xs, ys, us, vs, colors, texpage, clut_x, clut_y, raw);
    }
}

}  // namespace

extern "C" void sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t color) {
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    FlatShader shader{static_cast<uint16_t>(color & 0x7FFF)};
    draw_all(xs, ys, shader);
}

extern "C" void sw_draw_gouraud_triangle(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2, int y2,
                                         uint32_t c2) {
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const uint32_t cs[3] = {c0, c1, c2};
    GouraudShader shader;
    for (int k = 0; k < 3; k++) {
        shader.ch[k][0] = static_cast<int>(cs[k] & 0xFF);
        shader.ch[k][1] = static_cast<int>((cs[k] >> 8) & 0xFF);
        shader.ch[k][2] = static_cast<int>((cs[k] >> 16) & 0xFF);
    }
    draw_all(xs, ys, shader);
}

extern "C" void sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                          int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                                          uint16_t texpage) {
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const int32_t us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    const uint32_t colors[3] = {0, 0, 0};
    draw_textured_any<false>(xs, ys, us, vs, colors, texpage, clut_x, clut_y, sw_state.raw_texture);
}

extern "C" void sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                                 int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                                 uint32_t c2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage,
                                                 int raw) {
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const int32_t us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    const uint32_t colors[3] = {c0, c1, c2};
    draw_textured_any<true>(xs, ys, us, vs, colors, texpage, clut_x, clut_y, raw);
}
