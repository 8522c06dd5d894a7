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

// Adds the remainders' carries: every remainder is below 2 d before, below d after.
AVX2 void carry(Stepper8& s, const Lanes8Constants& c) {
    const __m256i over = _mm256_cmpgt_epi32(s.r, c.d_less1);
    s.r = _mm256_sub_epi32(s.r, _mm256_and_si256(over, c.d));
    s.q = _mm256_sub_epi32(s.q, over);
}

// Eight whole doubles, four and four, in 32-bit lanes.
AVX2 __m256i lanes_of(__m256d lo, __m256d hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm256_cvtpd_epi32(lo)), _mm256_cvtpd_epi32(hi), 1);
}

// Pixel k of eight adds k steps. k x step_r / d lies below 8, so that its quotient in doubles (of
// exact integers, rounded once) is never near enough an integer for its floor to be wrong, and the
// remainder left is exact.
AVX2 Lanes8Constants lanes8_constants(const Lanes8& l) {
    const __m256d r = _mm256_set1_pd(l.step_r), d = _mm256_set1_pd(l.d);
    const __m256d n_lo = _mm256_mul_pd(_mm256_setr_pd(0, 1, 2, 3), r);
    const __m256d n_hi = _mm256_mul_pd(_mm256_setr_pd(4, 5, 6, 7), r);
    const __m256d c_lo = _mm256_floor_pd(_mm256_div_pd(n_lo, d));
    const __m256d c_hi = _mm256_floor_pd(_mm256_div_pd(n_hi, d));
    Lanes8Constants c;
    c.d = _mm256_set1_epi32(l.d);
    c.d_less1 = _mm256_set1_epi32(l.d - 1);
    // Quotients wrap as the lanes' do: only their low bits are used.
    c.k_q = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(l.step_q)),
                             lanes_of(c_lo, c_hi));
    c.k_r = lanes_of(_mm256_sub_pd(n_lo, _mm256_mul_pd(c_lo, d)), _mm256_sub_pd(n_hi, _mm256_mul_pd(c_hi, d)));
    const int64_t n8 = int64_t{8} * l.step_r, c8 = n8 / l.d;
    c.step_q = _mm256_set1_epi32(static_cast<int32_t>(8 * static_cast<uint32_t>(l.step_q) + static_cast<uint32_t>(c8)));
    c.step_r = _mm256_set1_epi32(static_cast<int32_t>(n8 - c8 * l.d));
    return c;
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
    // A 32-bit gather reads the halfword asked for and the next one. Pages of rows 0-255 take the low
    // halfword at the index; pages from row 256 on gather from one halfword early (their base, the
    // primitive's texel_words, is one halfword before VRAM) and take the high one, so that no read
    // passes either end of VRAM.
    __m256i tex_shift;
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
AVX2 __m128i texels8(const Fetch& f, const int* texel_words, const uint16_t* vram, __m256i us, __m256i vs) {
    const __m256i u = _mm256_or_si256(_mm256_and_si256(us, f.u_and), f.u_or);
    // The window's bits of v are clear after the mask, so adding them sets them. The window keeps v
    // below 256, so the row needs no wrap: row_offset is 0 or 256.
    const __m256i rows = _mm256_slli_epi32(_mm256_add_epi32(_mm256_and_si256(vs, f.v_and), f.v_row), 10);
    constexpr int kShift = kDepth == 0 ? 2 : kDepth == 1 ? 1 : 0;
    const __m256i columns = _mm256_and_si256(_mm256_add_epi32(f.base, _mm256_srli_epi32(u, kShift)), f.col_mask);
    const __m256i words = _mm256_i32gather_epi32(texel_words, _mm256_or_si256(rows, columns), 2);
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

// A span's SPAN8_SHADED colours: channel = left + delta x (i / width) in each of eight lanes, the
// pixel index i a whole float (exact below 2^24).
struct Shade8 {
    __m256 left[3], delta[3], width, i;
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
    const int* texel_words;     // the texels' gather base
    __m128i set_bit, take_bit;  // bit 15 from the set-mask bit, or from the texel
    __m128i mr, mg, mb;         // SPAN8_CONSTANT
    __m128i low15;              // SPAN8_PLAIN: the colour bits of a texel
    Colour16 colour;
    __m256 eight;               // SPAN8_SHADED: the pixel index step
    __m256i lanes;              // 0 to 7, each lane's pixel or row
    __m256 lanes_f;             // SPAN8_SHADED: the same as floats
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
AVX2 bool span_lanes(const Primitive& p, const int* texel_words, const uint16_t* vram, Stepper8 su, Stepper8 sv,
                     Shade8 sh, uint16_t* row, int32_t n, int32_t room) {
    __m128i seen = _mm_setzero_si128();
    for (int32_t k = 0;; k += 8) {
        const __m128i texels = texels8<kDepth>(p.fetch, texel_words, vram, su.q, sv.q);
        __m128i colours;
        if constexpr (kColour == SPAN8_PLAIN) {
            colours = _mm_and_si128(texels, p.low15);
        } else if constexpr (kColour == SPAN8_CONSTANT) {
            colours = modulate8(p.colour, texels, p.mr, p.mg, p.mb);
        } else {
            const __m256 t = _mm256_div_ps(sh.i, sh.width);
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
        if constexpr (kColour == SPAN8_SHADED) sh.i = _mm256_add_ps(sh.i, p.eight);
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
        sh.i = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(s.first_i)), p.lanes_f);
    }
    return span_lanes<kDepth, kColour>(p, p.texel_words, p.vram, stepper8(p.u, s.u_q, s.u_r),
                                       stepper8(p.v, s.v_q, s.v_r), sh, row, n, room);
}

// A texel plane in doubles, for four rows at a time. Every numerator c + dx x + dy y of a pixel of the
// target is an integer below 2^50 in size (Span8Plane's bounds), so that the doubles hold it, its
// products and sums exactly; its quotient by d (below 2^30), rounded once, is then off by less than
// 1 / d, the least distance from an integer of a quotient by d that is not whole, and its floor is
// exact.
struct PlaneRows {
    __m256d c, dx, dy, d;
};

AVX2 PlaneRows plane_rows(const Span8Plane& p) {
    return PlaneRows{_mm256_set1_pd(static_cast<double>(p.c)), _mm256_set1_pd(static_cast<double>(p.dx)),
                     _mm256_set1_pd(static_cast<double>(p.dy)), _mm256_set1_pd(static_cast<double>(p.d))};
}

// A whole double below 2^51 in size, plus 1.5 x 2^52, has its value mod 2^32 in the low word.
AVX2 __m256d low_word(__m256d whole) { return _mm256_add_pd(whole, _mm256_set1_pd(6755399441055744.0)); }

// The low words of eight such sums, four and four, in 32-bit lanes.
AVX2 __m256i low_words(__m256d lo, __m256d hi) {
    // Per 128-bit half the even words of lo, then of hi: values 0, 1, 4, 5 | 2, 3, 6, 7 until permuted.
    const __m256 even = _mm256_shuffle_ps(_mm256_castpd_ps(lo), _mm256_castpd_ps(hi), 0x88);
    return _mm256_permute4x64_epi64(_mm256_castps_si256(even), 0xD8);
}

// floor(n / d) at the columns x of the rows y, as the low words of its quotient and remainder.
AVX2 void plane_at(const PlaneRows& p, __m256d x, __m256d y, __m256d* q, __m256d* r) {
    const __m256d n = _mm256_add_pd(_mm256_add_pd(p.c, _mm256_mul_pd(p.dy, y)), _mm256_mul_pd(p.dx, x));
    const __m256d quotient = _mm256_floor_pd(_mm256_div_pd(n, p.d));
    *q = low_word(quotient);
    *r = low_word(_mm256_sub_pd(n, _mm256_mul_pd(quotient, p.d)));
}

// Eight rows' quotients (low 32 bits) and remainders.
AVX2 void plane_at8(const PlaneRows& p, __m256i x, __m256i y, int32_t* q, int32_t* r) {
    __m256d q_lo, r_lo, q_hi, r_hi;
    plane_at(p, _mm256_cvtepi32_pd(_mm256_castsi256_si128(x)), _mm256_cvtepi32_pd(_mm256_castsi256_si128(y)), &q_lo,
             &r_lo);
    plane_at(p, _mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(y, 1)),
             &q_hi, &r_hi);
    _mm256_store_si256(reinterpret_cast<__m256i*>(q), low_words(q_lo, q_hi));
    _mm256_store_si256(reinterpret_cast<__m256i*>(r), low_words(r_lo, r_hi));
}

// One edge over eight neighbouring rows: the 32.32 positions of rows 0-3 and 4-7, stepped eight rows
// at a time by the same sums as row by row.
struct Edge8 {
    __m256i lo, hi, step8;
};

AVX2 Edge8 edge8(const Edge& e, int32_t y) {
    const int64_t x = edge_at(e, y), s = e.step;
    const __m256i lo = _mm256_setr_epi64x(x, x + s, x + 2 * s, x + 3 * s);
    return Edge8{lo, _mm256_add_epi64(lo, _mm256_set1_epi64x(4 * s)), _mm256_set1_epi64x(8 * s)};
}

// The eight rows' whole x: the high half of each position, as position >> 32.
AVX2 __m256i edge8_x(const Edge8& e) {
    // Per 128-bit half the odd words of lo, then of hi: rows 0, 1, 4, 5 | 2, 3, 6, 7 until permuted.
    const __m256 odd = _mm256_shuffle_ps(_mm256_castsi256_ps(e.lo), _mm256_castsi256_ps(e.hi), 0xDD);
    return _mm256_permute4x64_epi64(_mm256_castps_si256(odd), 0xD8);
}

AVX2 void edge8_advance(Edge8& e) {
    e.lo = _mm256_add_epi64(e.lo, e.step8);
    e.hi = _mm256_add_epi64(e.hi, e.step8);
}

// What eight neighbouring rows of one short-edge segment hand their spans: the clipped span
// [x0, x1), the texel coordinates of pixel x0 as quotient and remainder, and for SPAN8_SHADED the
// first pixel's index x0 - left, right - left and the colours at the left end with their change to
// the right end (red, green, blue).
struct RowBatch {
    alignas(32) int32_t x0[8];
    alignas(32) int32_t x1[8];
    alignas(32) int32_t u_q[8];
    alignas(32) int32_t u_r[8];
    alignas(32) int32_t v_q[8];
    alignas(32) int32_t v_r[8];
    alignas(32) float i0[8];
    alignas(32) float width[8];
    alignas(32) float left[3][8];
    alignas(32) float delta[3][8];
};

// Row k's Shade8 (a drawn span has right > left).
AVX2 Shade8 batch_shade(const RowBatch& b, int32_t k, __m256 lanes) {
    return Shade8{{_mm256_broadcast_ss(&b.left[0][k]), _mm256_broadcast_ss(&b.left[1][k]),
                   _mm256_broadcast_ss(&b.left[2][k])},
                  {_mm256_broadcast_ss(&b.delta[0][k]), _mm256_broadcast_ss(&b.delta[1][k]),
                   _mm256_broadcast_ss(&b.delta[2][k])},
                  _mm256_broadcast_ss(&b.width[k]),
                  _mm256_add_ps(_mm256_broadcast_ss(&b.i0[k]), lanes)};
}

// A colour channel a + (b - a) x t along an edge, eight rows side by side.
struct Along8 {
    __m256 from[3], delta[3];
};

AVX2 Along8 along8(__m128 from, __m128 delta) {
    alignas(16) float f[4], d[4];
    _mm_store_ps(f, from);
    _mm_store_ps(d, delta);
    Along8 a;
    for (int c = 0; c < 3; c++) {
        a.from[c] = _mm256_set1_ps(f[c]);
        a.delta[c] = _mm256_set1_ps(d[c]);
    }
    return a;
}

// Every row of one triangle in one function, so that the primitive's constants stay in registers,
// and the rows' spans, first texels and colours are worked out eight rows at a time, with the
// operations of sw_walk_rows and of the row's colours: positions along the edges
// q = (y - y_top) / (y_bot - y_top) and s along the segment, the edge colours a + (b - a) x q or s,
// the left and right ends as xs < xl picks them.
template <int kDepth, Span8Colour kColour>
[[gnu::target("avx2")]] void triangle8(const RasterTarget& target, const int32_t xs[3], const TriOrder& order,
                                       const Span8Triangle& tri) {
    constexpr bool kShaded = kColour == SPAN8_SHADED;
    const Primitive& p = primitive;
    // Local copies: the spans' stores may alias anything reached through a pointer.
    const RasterTarget t = target;
    const TriOrder o = order;
    const __m128 top = _mm_loadu_ps(tri.colour[o.top]);
    const __m128 mid = _mm_loadu_ps(tri.colour[o.mid]);
    const __m128 bot = _mm_loadu_ps(tri.colour[o.bot]);
    const Along8 long_colour = along8(top, _mm_sub_ps(bot, top));
    const Edge long_edge = make_edge(xs[o.top], o.y_top, xs[o.bot], o.y_bot);
    const Edge upper_edge = make_edge(xs[o.top], o.y_top, xs[o.mid], o.y_mid);
    const Edge lower_edge = make_edge(xs[o.mid], o.y_mid, xs[o.bot], o.y_bot);
    const int32_t y_first = std::max({o.y_top, t.clip_y1, 0});
    const int32_t y_last = std::min({o.y_bot - 1, t.clip_y2, t.height - 1});
    const __m256i cx0 = _mm256_set1_epi32(std::max(t.clip_x1, 0));
    const __m256i cx1 = _mm256_set1_epi32(std::min(t.clip_x2 + 1, t.width));
    const __m256 long_h = _mm256_set1_ps(static_cast<float>(o.y_bot - o.y_top));
    const bool mark = sw_marks_rows(t);
    const uint16_t* const vram = p.vram;
    const int* const texel_words = p.texel_words;
    const PlaneRows plane_u = plane_rows(tri.u), plane_v = plane_rows(tri.v);
    RowBatch b;
    for (int lower = 0; lower < 2; lower++) {
        const int32_t y_begin = lower ? std::max(y_first, o.y_mid) : y_first;
        const int32_t y_end = lower ? y_last : std::min(y_last, o.y_mid - 1);
        if (y_begin > y_end) continue;
        Edge8 long_x = edge8(long_edge, y_begin);
        Edge8 short_x = edge8(lower ? lower_edge : upper_edge, y_begin);
        const int32_t seg_top = lower ? o.y_mid : o.y_top;
        const __m256 seg_h =
            _mm256_set1_ps(static_cast<float>(std::max(lower ? o.y_bot - o.y_mid : o.y_mid - o.y_top, 1)));
        const __m128 seg_from = lower ? mid : top;
        const Along8 short_colour = along8(seg_from, _mm_sub_ps(lower ? bot : mid, seg_from));
        for (int32_t y0 = y_begin; y0 <= y_end; y0 += 8) {
            const __m256i xl = edge8_x(long_x), xsh = edge8_x(short_x);
            edge8_advance(long_x);
            edge8_advance(short_x);
            const __m256i left = _mm256_min_epi32(xl, xsh), right = _mm256_max_epi32(xl, xsh);
            const __m256i x0 = _mm256_max_epi32(left, cx0);
            _mm256_store_si256(reinterpret_cast<__m256i*>(b.x0), x0);
            _mm256_store_si256(reinterpret_cast<__m256i*>(b.x1), _mm256_min_epi32(right, cx1));
            const __m256i ys = _mm256_add_epi32(_mm256_set1_epi32(y0), p.lanes);
            plane_at8(plane_u, x0, ys, b.u_q, b.u_r);
            plane_at8(plane_v, x0, ys, b.v_q, b.v_r);
            if constexpr (kShaded) {
                const __m256 q =
                    _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(ys, _mm256_set1_epi32(o.y_top))), long_h);
                const __m256 s =
                    _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(ys, _mm256_set1_epi32(seg_top))), seg_h);
                // The short edge's colour is the left one where xs < xl.
                const __m256 short_left = _mm256_castsi256_ps(_mm256_cmpgt_epi32(xl, xsh));
                for (int c = 0; c < 3; c++) {
                    const __m256 lc = _mm256_add_ps(long_colour.from[c], _mm256_mul_ps(long_colour.delta[c], q));
                    const __m256 sc = _mm256_add_ps(short_colour.from[c], _mm256_mul_ps(short_colour.delta[c], s));
                    const __m256 l = _mm256_blendv_ps(lc, sc, short_left);
                    const __m256 r = _mm256_blendv_ps(sc, lc, short_left);
                    _mm256_store_ps(b.left[c], l);
                    _mm256_store_ps(b.delta[c], _mm256_sub_ps(r, l));
                }
                _mm256_store_ps(b.i0, _mm256_cvtepi32_ps(_mm256_sub_epi32(x0, left)));
                _mm256_store_ps(b.width, _mm256_cvtepi32_ps(_mm256_sub_epi32(right, left)));
            }
            const int32_t rows = std::min(y_end - y0 + 1, 8);
            uint16_t* row = t.pixels + static_cast<int64_t>(y0) * t.width;
            for (int32_t k = 0; k < rows; k++, row += t.width) {
                const int32_t y = y0 + k;
                const int32_t x0k = b.x0[k], x1k = b.x1[k];
                if (x0k >= x1k || !sw_row_drawn(t, y)) continue;
                Shade8 sh{};
                if constexpr (kShaded) sh = batch_shade(b, k, p.lanes_f);
                const Stepper8 su = stepper8(p.u, b.u_q[k], b.u_r[k]), sv = stepper8(p.v, b.v_q[k], b.v_r[k]);
                const bool wrote =
                    span_lanes<kDepth, kColour>(p, texel_words, vram, su, sv, sh, row + x0k, x1k - x0k, t.width - x0k);
                if (wrote && mark) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(y));
            }
        }
    }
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
        p.eight = _mm256_set1_ps(8.0f);
        p.lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        p.lanes_f = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
        p.constants_set = true;
    }
    fetch_setup(p.fetch, s);
    p.u = lanes8_constants(s.u);
    p.v = lanes8_constants(s.v);
    p.vram = s.page.vram;
    // One halfword before VRAM for pages from row 256 on, whose gathers take the high halfwords.
    p.texel_words = reinterpret_cast<const int*>(reinterpret_cast<uintptr_t>(p.vram) -
                                                 (s.page.row_offset != 0 ? sizeof(uint16_t) : 0));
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
