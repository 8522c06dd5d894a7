// Eight-pixel textured span for CPUs with AVX2: texels gathered into lanes, modulated and written
// with one vector store per eight pixels.
#include "gpu/software/sw_span8.h"

#include <immintrin.h>

static const bool cpu_has_avx2 = __builtin_cpu_supports("avx2");
bool sw_avx2 = cpu_has_avx2;

void sw_set_avx2(int on) { sw_avx2 = on && cpu_has_avx2; }

namespace {

#define AVX2 [[gnu::target("avx2"), gnu::always_inline]] inline

// One coordinate's lane constants, set up once per primitive.
struct Lanes8Constants {
    __m256i k_q, k_r, d, d_less1, step_q, step_r;
};

struct Stepper8 {
    __m256i q, r;
};

AVX2 Lanes8Constants lanes8_constants(const Lanes8& l) {
    return Lanes8Constants{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.k_q)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.k_r)),
                           _mm256_set1_epi32(l.d),
                           _mm256_set1_epi32(l.d - 1),
                           _mm256_set1_epi32(l.step_q),
                           _mm256_set1_epi32(l.step_r)};
}

// Adds the remainders' carries: every remainder is below 2 d before, below d after.
AVX2 void carry(Stepper8& s, const Lanes8Constants& c) {
    const __m256i over = _mm256_cmpgt_epi32(s.r, c.d_less1);
    s.r = _mm256_sub_epi32(s.r, _mm256_and_si256(over, c.d));
    s.q = _mm256_sub_epi32(s.q, over);
}

AVX2 Stepper8 stepper8(const Lanes8Constants& c, int32_t q, int32_t r) {
    Stepper8 s{_mm256_add_epi32(_mm256_set1_epi32(q), c.k_q), _mm256_add_epi32(_mm256_set1_epi32(r), c.k_r)};
    carry(s, c);
    return s;
}

AVX2 void advance(Stepper8& s, const Lanes8Constants& c) {
    s.q = _mm256_add_epi32(s.q, c.step_q);
    s.r = _mm256_add_epi32(s.r, c.step_r);
    carry(s, c);
}

// The constants of one span's texel fetch.
struct Fetch {
    __m256i u_and, u_or, v_and, v_row;  // v_row: the window's v bits plus row_offset
    __m256i base, col_mask;
    // A 32-bit gather reads the halfword asked for and the next one. Pages in the lower half of VRAM
    // take the low halfword at the index; elsewhere the gather starts one halfword early and takes
    // the high one, so that no read passes either end of VRAM.
    __m256i tex_back, tex_shift;
    __m256i clut_start, clut_x, clut_shift;  // 8-bit: the CLUT row's first index and column
    __m256i lut_lo, lut_hi;                  // 4-bit: the sixteen CLUT entries, low and high bytes
    __m256i low16;
    // Constants of the loops, kept here so that spans take them from memory rather than building
    // them again on every row.
    __m256i index_mask;             // indexed: the index bits
    __m256i no_select, no_select_hi;  // 4-bit: the lookup bytes left 0 besides byte 0, or byte 1
    __m256i index_low;              // indexed: the u bits that pick the index in its halfword
};

// The fields of f that follow the primitive (fetch_constants sets the others once).
AVX2 void fetch_setup(Fetch& f, const Span8Setup& s) {
    const TexturePage& p = s.page;
    f.u_and = _mm256_set1_epi32(p.u_and & 255);
    f.u_or = _mm256_set1_epi32(p.u_or);
    f.v_and = _mm256_set1_epi32(p.v_and & 255);
    f.v_row = _mm256_set1_epi32(p.v_or + p.row_offset);
    f.base = _mm256_set1_epi32(p.base);
    const int tex_back = p.row_offset != 0;
    f.tex_back = _mm256_set1_epi32(tex_back);
    f.tex_shift = _mm256_set1_epi32(16 * tex_back);
    const int32_t clut_start = static_cast<int32_t>(p.clut - p.vram);
    const int clut_back = clut_start != 0;
    f.clut_start = _mm256_set1_epi32(clut_start - clut_back);
    f.clut_x = _mm256_set1_epi32(p.clut_x);
    f.clut_shift = _mm256_set1_epi32(16 * clut_back);
    f.index_mask = _mm256_set1_epi32(s.depth == 0 ? 15 : 255);
    f.index_low = _mm256_set1_epi32(s.depth == 0 ? 3 : 1);
    if (s.depth == 0) {
        __m256i entries;
        if (p.clut_x + 16 <= 1024) {
            entries = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.clut + p.clut_x));
        } else {
            alignas(32) uint16_t wrapped[16];
            for (int k = 0; k < 16; k++) wrapped[k] = p.clut[(p.clut_x + k) & 1023];
            entries = _mm256_load_si256(reinterpret_cast<const __m256i*>(wrapped));
        }
        // Per 128-bit half: bytes 0-7 the low bytes of its eight entries, bytes 8-15 the high bytes.
        const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10,
                                               12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
        const __m256i bytes = _mm256_shuffle_epi8(entries, split);
        // Quadwords: low 0-7, high 0-7, low 8-15, high 8-15 -> low 0-15 | high 0-15.
        const __m256i tables = _mm256_permute4x64_epi64(bytes, 0xD8);
        f.lut_lo = _mm256_broadcastsi128_si256(_mm256_castsi256_si128(tables));
        f.lut_hi = _mm256_broadcastsi128_si256(_mm256_extracti128_si256(tables, 1));
    }
}

AVX2 void fetch_constants(Fetch& f) {
    f.col_mask = _mm256_set1_epi32(1023);
    f.low16 = _mm256_set1_epi32(0xFFFF);
    f.no_select = _mm256_set1_epi32(static_cast<int>(0x80808000u));
    f.no_select_hi = _mm256_set1_epi32(static_cast<int>(0x80800080u));
}

// The texels of eight coordinate lanes (taken & 255 first) in eight 16-bit lanes: texel_page_at.
template <int kDepth>
AVX2 __m128i texels8(const Fetch& f, const uint16_t* vram, __m256i us, __m256i vs) {
    const __m256i u = _mm256_or_si256(_mm256_and_si256(us, f.u_and), f.u_or);
    // The window's bits of v are clear after the mask, so adding them sets them. The window keeps v
    // below 256, so the row needs no wrap: row_offset is 0 or 256.
    const __m256i rows = _mm256_slli_epi32(_mm256_add_epi32(_mm256_and_si256(vs, f.v_and), f.v_row), 10);
    constexpr int kShift = kDepth == 0 ? 2 : kDepth == 1 ? 1 : 0;
    const __m256i columns = _mm256_and_si256(_mm256_add_epi32(f.base, _mm256_srli_epi32(u, kShift)), f.col_mask);
    const __m256i at = _mm256_sub_epi32(_mm256_or_si256(rows, columns), f.tex_back);
    const __m256i words = _mm256_i32gather_epi32(reinterpret_cast<const int*>(vram), at, 2);
    __m256i texels;
    if constexpr (kDepth == 2) {
        texels = _mm256_srlv_epi32(words, f.tex_shift);
    } else {
        // The index's bit position: (u & 3) x 4 or (u & 1) x 8, past the halfword the gather skipped.
        constexpr int kBits = kDepth == 0 ? 2 : 3;
        const __m256i shift = _mm256_add_epi32(_mm256_slli_epi32(_mm256_and_si256(u, f.index_low), kBits), f.tex_shift);
        const __m256i index = _mm256_and_si256(_mm256_srlv_epi32(words, shift), f.index_mask);
        if constexpr (kDepth == 0) {
            // The low byte's lookup lands in byte 0 of each lane, the high byte's in byte 1; the other
            // bytes select nothing (bit 7 set), so that the lookups leave them 0.
            const __m256i lo = _mm256_shuffle_epi8(f.lut_lo, _mm256_or_si256(index, f.no_select));
            const __m256i hi =
                _mm256_shuffle_epi8(f.lut_hi, _mm256_or_si256(_mm256_slli_epi32(index, 8), f.no_select_hi));
            const __m256i entries = _mm256_or_si256(lo, hi);
            return _mm_packus_epi32(_mm256_castsi256_si128(entries), _mm256_extracti128_si256(entries, 1));
        } else {
            const __m256i entry =
                _mm256_add_epi32(f.clut_start, _mm256_and_si256(_mm256_add_epi32(f.clut_x, index), f.col_mask));
            texels = _mm256_srlv_epi32(_mm256_i32gather_epi32(reinterpret_cast<const int*>(vram), entry, 2), f.clut_shift);
        }
    }
    texels = _mm256_and_si256(texels, f.low16);
    return _mm_packus_epi32(_mm256_castsi256_si128(texels), _mm256_extracti128_si256(texels, 1));
}

// A span's SPAN8_SHADED colours: channel = left + delta x (i / width) in each of eight lanes.
struct Shade8 {
    __m256 left[3], delta[3], width;
    __m256i i;
};

// The 16-bit constants of the colour work, kept in memory so that spans do not build them again on
// every row.
struct Colour16 {
    __m128i c31;
    __m256i c31_2;  // the same over two registers' worth
};

// One 8-bit colour channel of eight pixels in 16-bit lanes. The scalar loop limits the channel to
// 0..255, which a drawn pixel never needs: left and left + delta lie in 0..255 and i / width in
// 0..1, so float rounding moves the sum past either end by far less than one, which truncation
// drops. Lanes past the span may hold anything; they are never written.
AVX2 __m128i channel8(__m256 left, __m256 delta, __m256 t) {
    const __m256i c = _mm256_cvttps_epi32(_mm256_add_ps(left, _mm256_mul_ps(delta, t)));
    return _mm_packs_epi32(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
}

// Red and green of eight pixels as channel8 gives them, red in the low half and green in the high.
AVX2 __m256i red_green8(const Shade8& sh, __m256 t) {
    const __m256i r = _mm256_cvttps_epi32(_mm256_add_ps(sh.left[0], _mm256_mul_ps(sh.delta[0], t)));
    const __m256i g = _mm256_cvttps_epi32(_mm256_add_ps(sh.left[1], _mm256_mul_ps(sh.delta[1], t)));
    // The pack works in 128-bit halves, red 0-3, green 0-3 | red 4-7, green 4-7, until permuted.
    return _mm256_permute4x64_epi64(_mm256_packs_epi32(r, g), 0xD8);
}

// modulate8 with red and green as red_green8 gives them.
AVX2 __m128i modulate8_rg(const Colour16& k, __m128i t, __m256i rg8, __m128i b8) {
    // The texel's red and green side by side as the colours are.
    const __m256i trg = _mm256_and_si256(_mm256_inserti128_si256(_mm256_castsi128_si256(t), _mm_srli_epi16(t, 5), 1),
                                         k.c31_2);
    const __m256i rg = _mm256_min_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(trg, rg8), 7), k.c31_2);
    const __m128i b =
        _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 10), k.c31), b8), 7), k.c31);
    return _mm_or_si128(_mm256_castsi256_si128(rg),
                        _mm_or_si128(_mm_slli_epi16(_mm256_extracti128_si256(rg, 1), 5), _mm_slli_epi16(b, 10)));
}

// sw_modulate of eight texels by eight colours (16-bit lanes, channels 0..255).
AVX2 __m128i modulate8(const Colour16& k, __m128i t, __m128i r8, __m128i g8, __m128i b8) {
    const __m128i c31 = k.c31;
    // A 5-bit texel channel times an 8-bit colour stays below 8,192: the 16-bit lanes hold it.
    const __m128i r = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(t, c31), r8), 7), c31);
    const __m128i g = _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 5), c31), g8), 7), c31);
    const __m128i b =
        _mm_min_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(t, 10), c31), b8), 7), c31);
    return _mm_or_si128(r, _mm_or_si128(_mm_slli_epi16(g, 5), _mm_slli_epi16(b, 10)));
}

// The primitive the spans belong to, as sw_span8_begin set it up.
struct Primitive {
    Fetch fetch;
    Lanes8Constants u, v;
    const uint16_t* vram;
    __m128i set_bit, take_bit;  // bit 15 from the set-mask bit, or from the texel
    __m128i mr, mg, mb;         // SPAN8_CONSTANT
    __m128i low15;              // SPAN8_PLAIN: the colour bits of a texel
    Colour16 colour;
    __m256i eight;              // SPAN8_SHADED: the pixel index step
    __m256i lanes;              // SPAN8_SHADED: 0 to 7, each lane's pixel
    bool constants_set;         // the fields that no primitive changes are set
    bool (*row)(const Span8Row&, uint16_t*, int32_t, int32_t);
    void (*triangle)(const RasterTarget&, const int32_t*, const TriOrder&, const Span8Triangle&);
};

Primitive primitive;

// Eight lanes from kPastLanes + 8 - m: the lanes from m on set.
alignas(32) const uint16_t kPastLanes[16] = {0,      0,      0,      0,      0,      0,      0,      0,
                                             0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

// The pixels of one span (n > 0) from its first eight pixels' texel steppers and colours.
template <int kDepth, Span8Colour kColour>
AVX2 bool span_lanes(const Primitive& p, const uint16_t* vram, Stepper8 su, Stepper8 sv, Shade8 sh, uint16_t* row,
                     int32_t n, int32_t room) {
    __m128i seen = _mm_setzero_si128();
    for (int32_t k = 0;; k += 8) {
        const __m128i texels = texels8<kDepth>(p.fetch, vram, su.q, sv.q);
        __m128i colours;
        if constexpr (kColour == SPAN8_PLAIN) {
            colours = _mm_and_si128(texels, p.low15);
        } else if constexpr (kColour == SPAN8_CONSTANT) {
            colours = modulate8(p.colour, texels, p.mr, p.mg, p.mb);
        } else {
            const __m256 t = _mm256_div_ps(_mm256_cvtepi32_ps(sh.i), sh.width);
            colours = modulate8_rg(p.colour, texels, red_green8(sh, t), channel8(sh.left[2], sh.delta[2], t));
        }
        const __m128i out = _mm_or_si128(colours, _mm_or_si128(p.set_bit, _mm_and_si128(texels, p.take_bit)));
        __m128i keep = _mm_cmpeq_epi16(texels, _mm_setzero_si128());
        if (n - k >= 8 || room - k >= 8) {
            __m128i drawn = texels;
            if (n - k < 8) {
                // The lanes past the span keep their pixels and are not counted.
                const __m128i past = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPastLanes + 8 - (n - k)));
                keep = _mm_or_si128(keep, past);
                drawn = _mm_andnot_si128(past, texels);
            }
            const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), _mm_blendv_epi8(out, dst, keep));
            seen = _mm_or_si128(seen, drawn);
        } else {
            // The last pixels at the end of the row: the lanes past the span are computed but neither
            // written nor counted.
            alignas(16) uint16_t tex[8], px[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(tex), texels);
            _mm_store_si128(reinterpret_cast<__m128i*>(px), out);
            for (int32_t j = 0; j < n - k; j++) {
                if (tex[j] == 0) continue;
                row[k + j] = px[j];
                seen = _mm_set1_epi16(1);
            }
        }
        // Most spans of small triangles end within their first eight pixels: no step past the last.
        if (n - k <= 8) break;
        advance(su, p.u);
        advance(sv, p.v);
        if constexpr (kColour == SPAN8_SHADED) sh.i = _mm256_add_epi32(sh.i, p.eight);
    }
    return !_mm_testz_si128(seen, seen);
}

// One span of the primitive: sw_span8_row.
template <int kDepth, Span8Colour kColour>
[[gnu::target("avx2")]] bool span8(const Span8Row& s, uint16_t* row, int32_t n, int32_t room) {
    const Primitive& p = primitive;
    Shade8 sh{};
    if constexpr (kColour == SPAN8_SHADED) {
        for (int c = 0; c < 3; c++) {
            sh.left[c] = _mm256_set1_ps(s.left[c]);
            sh.delta[c] = _mm256_set1_ps(s.delta[c]);
        }
        sh.width = _mm256_set1_ps(s.width);
        sh.i = _mm256_add_epi32(_mm256_set1_epi32(s.first_i), p.lanes);
    }
    return span_lanes<kDepth, kColour>(p, p.vram, stepper8(p.u, s.u_q, s.u_r), stepper8(p.v, s.v_q, s.v_r), sh,
                                       row, n, room);
}

// floor(n / d) of a plane's numerator at (x, y): its low 32 bits and the remainder.
inline void plane_start(const Span8Plane& plane, int32_t x, int32_t y, int32_t* q, int32_t* r) {
    const int64_t n = plane.c + plane.dx * x + plane.dy * y;
    const int64_t quotient = floor_div(n, plane.d);
    *q = static_cast<int32_t>(quotient);
    *r = static_cast<int32_t>(n - quotient * plane.d);
}

AVX2 Stepper8 plane_stepper(const Lanes8Constants& c, const Span8Plane& plane, int32_t x, int32_t y) {
    int32_t q, r;
    plane_start(plane, x, y, &q, &r);
    return stepper8(c, q, r);
}

// A move of n / d (d > 0) as every lane adds it: floor(n / d) and the remainder, below d.
AVX2 Stepper8 move8(int64_t n, int64_t d) {
    const int64_t q = floor_div(n, d);
    return Stepper8{_mm256_set1_epi32(static_cast<int32_t>(q)), _mm256_set1_epi32(static_cast<int32_t>(n - q * d))};
}

AVX2 void add_move(Stepper8& s, const Stepper8& m, const Lanes8Constants& c) {
    s.q = _mm256_add_epi32(s.q, m.q);
    s.r = _mm256_add_epi32(s.r, m.r);
    carry(s, c);
}

// The texel steppers of each row's first pixel, moved from those of the row above by addition:
// one row down and `step` columns across adds dy + step dx to a plane's numerator, kept split by d
// for the two column steps an edge takes (its x grows by the same whole step, or one more). Each
// move is an exact quotient and remainder, so no error builds up however many rows are stepped.
// The first row and a row after one left out divide again; a new step divides and is kept.
struct RowSteppers {
    Stepper8 u, v;      // at the first pixel of row y
    int32_t x, y;
    int32_t step;       // moves[k] go down one row and step + k columns across
    Stepper8 moves_u[2], moves_v[2];
};

// Moves rs to (x, y): afterwards rs.u and rs.v are plane_stepper's at (x, y).
AVX2 void row_steppers(RowSteppers& rs, const Primitive& p, const Span8Triangle& tri, int32_t x, int32_t y) {
    // 0 or 1 for a kept step; anything else, negative ones included, wraps past 1.
    const uint32_t k = static_cast<uint32_t>(x - rs.x - rs.step);
    if (y == rs.y + 1 && k < 2) {
        add_move(rs.u, rs.moves_u[k], p.u);
        add_move(rs.v, rs.moves_v[k], p.v);
    } else {
        if (y == rs.y + 1) {
            rs.step = x - rs.x;
            for (int j = 0; j < 2; j++) {
                rs.moves_u[j] = move8(tri.u.dy + tri.u.dx * (rs.step + j), tri.u.d);
                rs.moves_v[j] = move8(tri.v.dy + tri.v.dx * (rs.step + j), tri.v.d);
            }
        }
        rs.u = plane_stepper(p.u, tri.u, x, y);
        rs.v = plane_stepper(p.v, tri.v, x, y);
    }
    rs.x = x;
    rs.y = y;
}

// Every row of one triangle in one function, so that the primitive's constants stay in registers,
// the colours' steps along the edges are worked out once and each row's first texels are moved from
// the row above's.
template <int kDepth, Span8Colour kColour>
[[gnu::target("avx2")]] void triangle8(const RasterTarget& t, const int32_t xs[3], const TriOrder& o,
                                       const Span8Triangle& tri) {
    const Primitive& p = primitive;
    const __m128 top = _mm_loadu_ps(tri.colour[o.top]);
    const __m128 mid = _mm_loadu_ps(tri.colour[o.mid]);
    const __m128 bot = _mm_loadu_ps(tri.colour[o.bot]);
    // (b - a) of a + (b - a) x t along the long edge and the two short segments.
    const __m128 long_delta = _mm_sub_ps(bot, top);
    const __m128 upper_delta = _mm_sub_ps(mid, top);
    const __m128 lower_delta = _mm_sub_ps(bot, mid);
    const uint16_t* const vram = p.vram;
    const int32_t width = t.width;
    RowSteppers rs;
    rs.u = rs.v = Stepper8{_mm256_setzero_si256(), _mm256_setzero_si256()};
    rs.x = 0;
    // Rows are never negative, so the first row divides; no row moves 2^30 columns, so the second
    // one works out its moves.
    rs.y = -2;
    rs.step = 1 << 30;
    sw_walk_rows<kColour == SPAN8_SHADED>(
        t, xs, o, [&](const Row& r, uint16_t* row, int32_t x0, int32_t x1) __attribute__((target("avx2"))) {
            row_steppers(rs, p, tri, x0, r.y);
            Shade8 sh{};
            if constexpr (kColour == SPAN8_SHADED) {
                const __m128 long_a = _mm_add_ps(top, _mm_mul_ps(long_delta, _mm_set1_ps(r.q)));
                const __m128 short_a = r.upper ? _mm_add_ps(top, _mm_mul_ps(upper_delta, _mm_set1_ps(r.s)))
                                               : _mm_add_ps(mid, _mm_mul_ps(lower_delta, _mm_set1_ps(r.s)));
                const __m128 left = r.xs < r.xl ? short_a : long_a;
                const __m128 right = r.xs < r.xl ? long_a : short_a;
                const __m128 delta = _mm_sub_ps(right, left);
                sh.left[0] = _mm256_broadcastss_ps(left);
                sh.delta[0] = _mm256_broadcastss_ps(delta);
                sh.left[1] = _mm256_broadcastss_ps(_mm_shuffle_ps(left, left, 0x55));
                sh.delta[1] = _mm256_broadcastss_ps(_mm_shuffle_ps(delta, delta, 0x55));
                sh.left[2] = _mm256_broadcastss_ps(_mm_shuffle_ps(left, left, 0xAA));
                sh.delta[2] = _mm256_broadcastss_ps(_mm_shuffle_ps(delta, delta, 0xAA));
                // A span that is drawn has right > left.
                sh.width = _mm256_set1_ps(static_cast<float>(r.right - r.left));
                sh.i = _mm256_add_epi32(_mm256_set1_epi32(x0 - r.left), p.lanes);
            }
            return span_lanes<kDepth, kColour>(p, vram, rs.u, rs.v, sh, row + x0, x1 - x0, width - x0);
        });
}

template <int kDepth, Span8Colour kColour>
void choose(Primitive& p) {
    p.row = span8<kDepth, kColour>;
    p.triangle = triangle8<kDepth, kColour>;
}

template <int kDepth>
void choose_colour(Primitive& p, Span8Colour colour) {
    switch (colour) {
    case SPAN8_PLAIN: choose<kDepth, SPAN8_PLAIN>(p); break;
    case SPAN8_CONSTANT: choose<kDepth, SPAN8_CONSTANT>(p); break;
    default: choose<kDepth, SPAN8_SHADED>(p); break;
    }
}

[[gnu::target("avx2")]] void begin(const Span8Setup& s) {
    Primitive& p = primitive;
    if (!p.constants_set) {
        fetch_constants(p.fetch);
        p.low15 = _mm_set1_epi16(0x7FFF);
        p.colour = Colour16{_mm_set1_epi16(31), _mm256_set1_epi16(31)};
        p.eight = _mm256_set1_epi32(8);
        p.lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        p.constants_set = true;
    }
    fetch_setup(p.fetch, s);
    p.u = lanes8_constants(s.u);
    p.v = lanes8_constants(s.v);
    p.vram = s.page.vram;
    p.set_bit = _mm_set1_epi16(static_cast<short>(s.set_bit));
    p.take_bit = _mm_set1_epi16(static_cast<short>(s.set_bit ? 0 : 0x8000));
    p.mr = _mm_set1_epi16(static_cast<short>(s.mr));
    p.mg = _mm_set1_epi16(static_cast<short>(s.mg));
    p.mb = _mm_set1_epi16(static_cast<short>(s.mb));
    switch (s.depth) {
    case 0: choose_colour<0>(p, s.colour); break;
    case 1: choose_colour<1>(p, s.colour); break;
    default: choose_colour<2>(p, s.colour); break;
    }
}

}  // namespace

void sw_span8_begin(const Span8Setup& s) { begin(s); }

bool sw_span8_row(const Span8Row& r, uint16_t* row, int32_t n, int32_t room) {
    return n > 0 && primitive.row(r, row, n, room);
}

void sw_span8_triangle(const RasterTarget& t, const int32_t xs[3], const TriOrder& o, const Span8Triangle& tri) {
    primitive.triangle(t, xs, o, tri);
}
