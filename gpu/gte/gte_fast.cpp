// GTE fast paths: RTPS, RTPT, NCLIP, AVSZ3, AVSZ4, MVMVA and the six normal-colour commands
// straight on the stored register words. They read and write only the registers the command
// uses and gather FLAG with no branch but a rarely taken range test per sum; the enhancement
// hooks are called only while g_gte_hooks has a bit set. On CPUs with AVX2 the hook-free RTPS and
// RTPT run their rows, MAC/IR and screen point in vector lanes. On stored forms kept canonical (as
// every writer keeps them) the words they leave equal those of the unpack / command / write-back
// path.
#include "gpu/gte/gte_fast.h"

#include <cstring>
#include <immintrin.h>

#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_internal.h"
#include "gpu/gte/gte_nclip.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_gte.h"

namespace PSXZorv::GTE {

namespace {

enum : uint32_t {
    D_IR0 = 8, D_SXY0 = 12, D_SXYP = 15, D_SZ0 = 16, D_MAC0 = 24, D_IRGB = 28, D_ORGB = 29,
    C_TR = 5, C_OFX = 24, C_OFY = 25, C_H = 26, C_DQA = 27, C_DQB = 28, C_ZSF3 = 29, C_ZSF4 = 30, C_FLAG = 31,
};

constexpr int64_t kMacMax = (int64_t{1} << 43) - 1;
constexpr int64_t kMacMin = -(int64_t{1} << 43);

inline int32_t lo16(uint32_t w) { return static_cast<int16_t>(w); }
inline int32_t hi16(uint32_t w) { return static_cast<int16_t>(w >> 16); }
inline uint32_t bit(bool b, int n) { return static_cast<uint32_t>(b) << n; }
inline int64_t wrap44(int64_t a) { return static_cast<int64_t>(static_cast<uint64_t>(a) << 20) >> 20; }

// The 44-bit accumulator's overflow bits of row n (1..3).
inline uint32_t mac_flags(int n, int64_t a) { return bit(a > kMacMax, 31 - n) | bit(a < kMacMin, 28 - n); }
inline bool outside44(int64_t a) { return static_cast<uint64_t>(a - kMacMin) >> 44 != 0; }
inline uint32_t mac0_flags(int64_t a) {
    // One test for the common case of a sum inside the 32-bit range (every sum here is far
    // inside the 64-bit one, so adding 2^31 cannot wrap).
    if (static_cast<uint64_t>(a + (int64_t{1} << 31)) >> 32 == 0) [[likely]]
        return 0;
    return bit(a > INT32_MAX, 16) | bit(a < INT32_MIN, 15);
}

inline int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

inline uint32_t finish(uint32_t flag) { return flag | bit((flag & GTE_FLAG_ERROR_MASK) != 0, 31); }

inline uint32_t divide(uint32_t& flag, uint32_t h, uint32_t sz3) {
    if (h >= 2 * sz3) [[unlikely]] {
        flag |= GTE_FLAG_DIVIDE;
        return 0x1FFFF;
    }
    return divide_quotient(h, sz3);
}

// Half k (0 low, 1 high, ...) of a run of register words, read as one sign-extending load.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
inline int32_t half(const uint32_t* words, int k) {
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(words) + 2 * k, sizeof v);
    return v;
}

// One IRGB component for each IR in -0x8000..0x7FFF, indexed by its 16 bits >> 7 (negatives in
// the upper half): 0 for zero or negative, IR >> 7 limited to 31.
struct ColourComponents {
    uint8_t c[512] = {};
    constexpr ColourComponents() {
        for (int i = 0; i < 256; ++i) c[i] = static_cast<uint8_t>(i < 31 ? i : 31);
    }
};
constexpr ColourComponents kComponents;

inline uint32_t colour_of(int32_t ir1, int32_t ir2, int32_t ir3) {
    auto component = [](int32_t ir) -> uint32_t { return kComponents.c[static_cast<uint16_t>(ir) >> 7]; };
    return component(ir1) | (component(ir2) << 5) | (component(ir3) << 10);
}

// SZ0..SZ2 take SZ1..SZ3 (their 16 bits), SZ3 takes z: one four-word move.
inline void push_depth(uint32_t* d, uint32_t z) {
    typedef uint32_t Words __attribute__((vector_size(16)));
    Words w;
    std::memcpy(&w, d + D_SZ0 + 1, sizeof w);
    w &= 0xFFFF;
    std::memcpy(d + D_SZ0, &w, sizeof w);
    d[D_SZ0 + 3] = z;
}

// Row n (1..3) of the rotation with the console's checks: TRn << 12 + row . vector, checked
// after every term, wrapped to 44 bits between terms; the last sum is not wrapped.
template <int n>
[[gnu::always_inline]] inline int64_t rotate_row_checked(const uint32_t* c, int64_t vx, int64_t vy, int64_t vz,
                                                         uint32_t& flag) {
    const int k = 3 * (n - 1);
    const int64_t a1 = (int64_t{static_cast<int32_t>(c[C_TR + n - 1])} << 12) + half(c, k) * vx;
    const int64_t a2 = wrap44(a1) + half(c, k + 1) * vy;
    const int64_t a3 = wrap44(a2) + half(c, k + 2) * vz;
    flag |= mac_flags(n, a1) | mac_flags(n, a2) | mac_flags(n, a3);
    return a3;
}

// The three checked rows and their flags, returned rather than gathered through a reference so
// that the caller's FLAG stays in a register.
struct CheckedRotation {
    int64_t a1, a2, a3;
    uint32_t flag;
};

[[gnu::noinline, gnu::cold]] CheckedRotation rotate_checked(const uint32_t* c, int64_t vx, int64_t vy, int64_t vz) {
    CheckedRotation r{};
    r.a1 = rotate_row_checked<1>(c, vx, vy, vz, r.flag);
    r.a2 = rotate_row_checked<2>(c, vx, vy, vz, r.flag);
    r.a3 = rotate_row_checked<3>(c, vx, vy, vz, r.flag);
    return r;
}

// Row n (1..3) when no partial sum can leave the 44-bit range (|TRn| < 2^30): each product is
// at most 2^30, so nothing wraps and nothing is flagged.
template <int n>
[[gnu::always_inline]] inline int64_t rotate_row(const uint32_t* c, int64_t vx, int64_t vy, int64_t vz) {
    const int k = 3 * (n - 1);
    return (int64_t{static_cast<int32_t>(c[C_TR + n - 1])} << 12) + half(c, k) * vx + half(c, k + 1) * vy +
           half(c, k + 2) * vz;
}

// True when every translation word lies in -2^30 .. 2^30 - 1.
inline bool translation_small(const uint32_t* c) {
    return ((c[C_TR] + 0x4000'0000u) | (c[C_TR + 1] + 0x4000'0000u) | (c[C_TR + 2] + 0x4000'0000u)) >> 31 == 0;
}

// SZ3 from the depth a3 >> 12, pushed into the depth FIFO.
[[gnu::always_inline]] inline uint32_t depth_of(uint32_t* d, int64_t a3, uint32_t& flag) {
    // IR3's flag looks at the depth (sum >> 12) whatever sf and lm say.
    const int32_t depth = static_cast<int32_t>(a3 >> 12);
    const int32_t sz3 = clamp(depth, 0, 0xFFFF);
    flag |= bit(static_cast<uint32_t>(depth) + 0x8000u > 0xFFFFu, 22) | bit(sz3 != depth, 18);
    push_depth(d, static_cast<uint32_t>(sz3));
    return static_cast<uint32_t>(sz3);
}

// The hook sets of the vector projection (the scalar one with hooks calls them all).
enum : int { kNoHooks = 0, kPgxpHooks = 1, kAllHooks = 3 };

// The precise-geometry and (in kAllHooks) widescreen calls of a projected point, as in the general
// path; replaying: gte_replaying(), asked once per command.
template <int hooks = kAllHooks>
[[gnu::always_inline]] inline void screen_hooks(int32_t sx, int32_t sy, int64_t x, int64_t y, uint32_t sz3, uint32_t sxy,
                                               bool replaying) {
    if constexpr (hooks == kAllHooks) gpu_ws_note_gte_sxy(static_cast<int16_t>(sx), static_cast<int16_t>(sy));
    if (!replaying) {
        const int32_t px = static_cast<int32_t>(x < -0x10000000 ? -0x10000000 : x > 0x0FFFFFFF ? 0x0FFFFFFF : x);
        const int32_t py = static_cast<int32_t>(y < -0x10000000 ? -0x10000000 : y > 0x0FFFFFFF ? 0x0FFFFFFF : y);
        pgxp_gte_push_sxy(px, py, sz3, sxy);
        gte_geometry_correction_record(sx, sy, static_cast<int32_t>(x), static_cast<int32_t>(y));
    }
}

// The rest of a vertex once MAC1..MAC3 and IR1..IR3 are stored: SZ3 from the depth a3 >> 12,
// the divide and SXY2; returns the divider's quotient. With hooks, screen_hooks follows.
template <bool hooks>
[[gnu::always_inline]] inline uint32_t to_screen(uint32_t* d, const uint32_t* c, int32_t ir1, int32_t ir2, int64_t a3,
                                                uint32_t& flag, bool replaying) {
    const uint32_t sz3 = depth_of(d, a3, flag);
    const uint32_t q = divide(flag, c[C_H] & 0xFFFF, sz3);
    const int64_t x = int64_t{q} * ir1 + static_cast<int32_t>(c[C_OFX]);
    const int64_t y = int64_t{q} * ir2 + static_cast<int32_t>(c[C_OFY]);
    // x >> 16 fits in int32: |q * ir| < 2^32 and |ofx| < 2^31.
    const int32_t x16 = static_cast<int32_t>(x >> 16), y16 = static_cast<int32_t>(y >> 16);
    const int32_t sx = clamp(x16, -0x400, 0x3FF);
    const int32_t sy = clamp(y16, -0x400, 0x3FF);
    flag |= mac0_flags(x) | mac0_flags(y) | bit(sx != x16, 14) | bit(sy != y16, 13);
    const uint32_t sxy = pack_halves(static_cast<int16_t>(sx), static_cast<int16_t>(sy));
    d[D_SXY0] = d[D_SXY0 + 1];
    d[D_SXY0 + 1] = d[D_SXY0 + 2];
    d[D_SXY0 + 2] = d[D_SXYP] = sxy;

    if constexpr (hooks) screen_hooks(sx, sy, x, y, sz3, sxy, replaying);
    return q;
}

// Projects the vertex in data registers 2i, 2i+1; returns the divider's quotient.
template <bool hooks>
[[gnu::always_inline]] inline uint32_t project(uint32_t* d, const uint32_t* c, uint32_t command, int i, bool small_tr,
                                              uint32_t& flag, bool replaying) {
    const int64_t vx = half(d, 4 * i), vy = half(d, 4 * i + 1), vz = half(d, 4 * i + 2);
    int64_t a1, a2, a3;
    if (small_tr) [[likely]] {
        a1 = rotate_row<1>(c, vx, vy, vz);
        a2 = rotate_row<2>(c, vx, vy, vz);
        a3 = rotate_row<3>(c, vx, vy, vz);
    } else {
        const CheckedRotation r = rotate_checked(c, vx, vy, vz);
        a1 = r.a1;
        a2 = r.a2;
        a3 = r.a3;
        flag |= r.flag;
    }
    const int shift = (command & (1u << 19)) ? 12 : 0;
    const int32_t ir_min = (command & (1u << 10)) ? 0 : -0x8000;
    const int32_t mac1 = static_cast<int32_t>(a1 >> shift);
    const int32_t mac2 = static_cast<int32_t>(a2 >> shift);
    const int32_t mac3 = static_cast<int32_t>(a3 >> shift);
    const int32_t ir1 = clamp(mac1, ir_min, 0x7FFF);
    const int32_t ir2 = clamp(mac2, ir_min, 0x7FFF);
    const int32_t ir3 = clamp(mac3, ir_min, 0x7FFF);
    flag |= bit(ir1 != mac1, 24) | bit(ir2 != mac2, 23);
    d[25] = static_cast<uint32_t>(mac1);
    d[26] = static_cast<uint32_t>(mac2);
    d[27] = static_cast<uint32_t>(mac3);
    d[9] = static_cast<uint32_t>(ir1);
    d[10] = static_cast<uint32_t>(ir2);
    d[11] = static_cast<uint32_t>(ir3);
    return to_screen<hooks>(d, c, ir1, ir2, a3, flag, replaying);
}

inline void depth_cue_from_divide(uint32_t* d, const uint32_t* c, uint32_t q, uint32_t& flag) {
    const int64_t m = int64_t{half(c, 2 * C_DQA)} * q + static_cast<int32_t>(c[C_DQB]);
    const int32_t ir0_raw = static_cast<int32_t>(m >> 12);
    const int32_t ir0 = clamp(ir0_raw, 0, 0x1000);
    flag |= mac0_flags(m) | bit(ir0 != ir0_raw, 12);
    d[D_MAC0] = static_cast<uint32_t>(static_cast<int32_t>(m));
    d[D_IR0] = static_cast<uint32_t>(ir0);
}

// The three rotation rows in 64-bit vector lanes (lane 3 is unused), for translations that pass
// translation_small.
struct VectorView {
    __m256i col_x, col_y, col_z, tr;
};

[[gnu::target("avx2"), gnu::always_inline]] inline VectorView vector_view(const uint32_t* c) {
    // The matrix halves RT11..RT32 from word 0, RT13..RT33 from word 1; columns picked per lane.
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 1));
    const __m128i xy = _mm_shuffle_epi8(lo, _mm_setr_epi8(0, 1, 6, 7, 12, 13, -1, -1, 2, 3, 8, 9, 14, 15, -1, -1));
    const __m128i z = _mm_shuffle_epi8(hi, _mm_setr_epi8(0, 1, 6, 7, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    VectorView v;
    v.col_x = _mm256_cvtepi16_epi64(xy);
    v.col_y = _mm256_cvtepi16_epi64(_mm_srli_si128(xy, 8));
    v.col_z = _mm256_cvtepi16_epi64(z);
    v.tr = _mm256_slli_epi64(_mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + C_TR))), 12);
    return v;
}

// project for a small translation with the rows, MAC1..MAC3, IR1..IR3 and their flags in
// vector lanes. MACn is the low word of the sum shifted right by sf x 12, which a logical shift
// gives as well as an arithmetic one. With hooks, *point receives what the calls of to_screen take.
struct ScreenPoint {
    int32_t sx, sy;
    int64_t x, y;
    uint32_t sz3, sxy;
};

template <int hooks>
[[gnu::target("avx2"), gnu::always_inline]] inline uint32_t project_vector(uint32_t* d, const uint32_t* c,
                                                                         const VectorView& v, __m128i shift,
                                                                         __m128i ir_min, int i, uint32_t& flag,
                                                                         __m128i& ir_out, ScreenPoint* screen) {
    const __m256i vx = _mm256_set1_epi32(half(d, 4 * i));
    const __m256i vy = _mm256_set1_epi32(half(d, 4 * i + 1));
    const __m256i vz = _mm256_set1_epi32(half(d, 4 * i + 2));
    const __m256i a = _mm256_add_epi64(_mm256_add_epi64(v.tr, _mm256_mul_epi32(v.col_x, vx)),
                                       _mm256_add_epi64(_mm256_mul_epi32(v.col_y, vy), _mm256_mul_epi32(v.col_z, vz)));
    const __m128i mac = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(_mm256_srl_epi64(a, shift), _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0)));
    const __m128i ir = _mm_min_epi32(_mm_max_epi32(mac, ir_min), _mm_set1_epi32(0x7FFF));
    // Four words each: the fourth lands on IRGB and SXY0, which are written after.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 25), mac);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 9), ir);
    const uint32_t clipped = ~static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(ir, mac))));
    flag |= ((clipped & 1) << 24) | ((clipped & 2) << 22);
    ir_out = ir;
    const uint32_t sz3 = depth_of(d, _mm_cvtsi128_si64(_mm256_extracti128_si256(a, 1)), flag);
    const uint32_t q = divide(flag, c[C_H] & 0xFFFF, sz3);

    // X and Y in 64-bit lanes: q x IR1 + OFX, q x IR2 + OFY; the screen words from their bits 16..47.
    const __m128i xy = _mm_add_epi64(_mm_mul_epi32(_mm_cvtepi32_epi64(ir), _mm_set1_epi32(static_cast<int32_t>(q))),
                                     _mm_cvtepi32_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + C_OFX))));
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi64(xy, _mm_set1_epi64x(INT32_MAX)),
                                         _mm_cmpgt_epi64(_mm_set1_epi64x(INT32_MIN), xy));
    if (!_mm_testz_si128(outside, outside)) [[unlikely]]
        flag |= mac0_flags(_mm_cvtsi128_si64(xy)) | mac0_flags(_mm_extract_epi64(xy, 1));
    const __m128i xy16 = _mm_shuffle_epi32(_mm_srli_epi64(xy, 16), _MM_SHUFFLE(3, 3, 2, 0));
    const __m128i sxy = _mm_min_epi32(_mm_max_epi32(xy16, _mm_set1_epi32(-0x400)), _mm_set1_epi32(0x3FF));
    const uint32_t limited = ~static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(sxy, xy16))));
    flag |= ((limited & 1) << 14) | ((limited & 2) << 12);
    // SXY0, SXY1 <- SXY1, SXY2; SXY2 and SXYP <- the new point.
    const __m128i point = _mm_shuffle_epi32(_mm_packs_epi32(sxy, sxy), 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + D_SXY0),
                     _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + D_SXY0 + 1)), point));
    if constexpr (hooks)
        *screen = {_mm_cvtsi128_si32(sxy), _mm_extract_epi32(sxy, 1), _mm_cvtsi128_si64(xy), _mm_extract_epi64(xy, 1), sz3,
                   static_cast<uint32_t>(_mm_cvtsi128_si32(point))};
    return q;
}

// IRGB of IR1..IR3 in lanes 0..2 (lane 3 is shifted out).
[[gnu::target("avx2"), gnu::always_inline]] inline uint32_t colour_of_lanes(__m128i ir) {
    const __m128i component = _mm_min_epi32(_mm_srai_epi32(_mm_max_epi32(ir, _mm_setzero_si128()), 7), _mm_set1_epi32(31));
    const __m128i placed = _mm_sllv_epi32(component, _mm_setr_epi32(0, 5, 10, 32));
    const __m128i pairs = _mm_or_si128(placed, _mm_unpackhi_epi64(placed, placed));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(pairs, _mm_srli_si128(pairs, 4))));
}

inline void finish_projection(uint32_t* d, uint32_t* c, uint32_t q, uint32_t flag, uint32_t colour) {
    depth_cue_from_divide(d, c, q, flag);
    d[D_IRGB] = d[D_ORGB] = colour;
    c[C_FLAG] = finish(flag);
}

template <int vertices, bool hooks>
void projection(CPUState* cpu, uint32_t command);

// The projection on CPUs with AVX2; the scalar one for a large translation. The widescreen calls
// come with kAllHooks alone: kPgxpHooks serves precise geometry while widescreen is off (whose
// calls the hook-free path leaves out as well).
template <int vertices, int hooks>
[[gnu::target("avx2")]] void projection_vector(CPUState* cpu, uint32_t command) {
    uint32_t* d = cpu->gte_data;
    uint32_t* c = cpu->gte_ctrl;
    if (!translation_small(c)) [[unlikely]]
        return projection<vertices, hooks != kNoHooks>(cpu, command);
    const bool replaying = hooks != kNoHooks && gte_replaying();
    if (hooks == kAllHooks && !replaying) psx_ws_note_gte_project(vertices);
    const VectorView v = vector_view(c);
    const __m128i shift = _mm_cvtsi32_si128((command & (1u << 19)) ? 12 : 0);
    const __m128i ir_min = _mm_set1_epi32((command & (1u << 10)) ? 0 : -0x8000);
    uint32_t flag = 0;
    uint32_t q = 0;
    __m128i ir;
    // The hooks read none of the registers: their calls come after the lanes' work, in vertex order.
    ScreenPoint screen[vertices];
    for (int i = 0; i < vertices; ++i) q = project_vector<hooks>(d, c, v, shift, ir_min, i, flag, ir, &screen[i]);
    finish_projection(d, c, q, flag, colour_of_lanes(ir));
    if constexpr (hooks != kNoHooks) {
        for (const ScreenPoint& p : screen) screen_hooks<hooks>(p.sx, p.sy, p.x, p.y, p.sz3, p.sxy, replaying);
    }
}

const bool cpu_has_avx2 = __builtin_cpu_supports("avx2");

template <int vertices, bool hooks>
void projection(CPUState* cpu, uint32_t command) {
    uint32_t* d = cpu->gte_data;
    uint32_t* c = cpu->gte_ctrl;
    const bool replaying = hooks && gte_replaying();
    if (hooks && !replaying) psx_ws_note_gte_project(vertices);
    const bool small_tr = translation_small(c);
    uint32_t flag = 0;
    uint32_t q = 0;
    for (int i = 0; i < vertices; ++i) q = project<hooks>(d, c, command, i, small_tr, flag, replaying);
    finish_projection(d, c, q, flag,
                      colour_of(static_cast<int32_t>(d[9]), static_cast<int32_t>(d[10]), static_cast<int32_t>(d[11])));
}

// ---- lighting: NCS, NCT, NCCS, NCCT, NCDS, NCDT ----

// The command's sf and lm fields, and FLAG as it is gathered.
struct Rows {
    int shift;
    int32_t ir_min;
    uint32_t flag = 0;
    int32_t mac[4];
    int32_t ir[4];

    // MACn and IRn from the sum a with its overflow checks; saturation at lm's bound or lo.
    [[gnu::always_inline]] void store(int n, int64_t a, int32_t lo) {
        if (outside44(a)) [[unlikely]]
            flag |= mac_flags(n, a);
        mac[n] = static_cast<int32_t>(wrap44(a) >> shift);
        ir[n] = clamp(mac[n], lo, 0x7FFF);
        flag |= bit(ir[n] != mac[n], 25 - n);
    }
    [[gnu::always_inline]] void store(int n, int64_t a) { store(n, a, ir_min); }
    // MACn and IRn from a sum that cannot leave the 44-bit range (at most 2^32 here).
    [[gnu::always_inline]] void store_unchecked(int n, int64_t a) {
        mac[n] = static_cast<int32_t>(a >> shift);
        ir[n] = clamp(mac[n], ir_min, 0x7FFF);
        flag |= bit(ir[n] != mac[n], 25 - n);
    }
};

inline Rows rows_of(uint32_t command) {
    Rows r;
    r.shift = (command & (1u << 19)) ? 12 : 0;
    r.ir_min = (command & (1u << 10)) ? 0 : -0x8000;
    return r;
}

// (T << 12) + row . (x, y, z) with the 44-bit checks after each term; row is the first of three
// halves of the control words.
[[gnu::always_inline]] inline int64_t accumulate(Rows& r, int n, int64_t t, const uint32_t* c, int row, int64_t x,
                                                 int64_t y, int64_t z) {
    const int64_t a1 = (t << 12) + half(c, row) * x;
    const int64_t a2 = wrap44(a1) + half(c, row + 1) * y;
    if (outside44(a1) || outside44(a2)) [[unlikely]]
        r.flag |= mac_flags(n, a1) | mac_flags(n, a2);
    return wrap44(a2) + half(c, row + 2) * z;
}

enum { H_LLM = 16, H_LCM = 32 };  // halves of the light and colour matrices
enum : uint32_t { C_BK = 13, C_FC = 21, D_RGBC = 6, D_RGB0 = 20 };

// Colour FIFO push of MAC1..MAC3 >> 4, limited to 0..255, with RGBC's code byte.
[[gnu::always_inline]] inline void push_colour(uint32_t* d, Rows& r, uint32_t rgbc) {
    const int32_t rr = r.mac[1] >> 4, gg = r.mac[2] >> 4, bb = r.mac[3] >> 4;
    const int32_t rc = clamp(rr, 0, 255), gc = clamp(gg, 0, 255), bc = clamp(bb, 0, 255);
    r.flag |= bit(rc != rr, 21) | bit(gc != gg, 20) | bit(bc != bb, 19);
    d[D_RGB0] = d[D_RGB0 + 1];
    d[D_RGB0 + 1] = d[D_RGB0 + 2];
    d[D_RGB0 + 2] = static_cast<uint32_t>(rc) | (static_cast<uint32_t>(gc) << 8) | (static_cast<uint32_t>(bc) << 16) |
                    (rgbc & 0xFF000000u);
}

enum class Lighting { Plain, Colour, DepthCue };

template <int vertices, Lighting kind>
void normal_colour(CPUState* cpu, uint32_t command) {
    uint32_t* d = cpu->gte_data;
    uint32_t* c = cpu->gte_ctrl;
    const uint32_t rgbc = d[D_RGBC];
    Rows r = rows_of(command);
    for (int i = 0; i < vertices; ++i) {
        const int64_t vx = half(d, 4 * i), vy = half(d, 4 * i + 1), vz = half(d, 4 * i + 2);
#pragma GCC unroll 3
        for (int n = 1; n <= 3; ++n) {
            const int k = H_LLM + 3 * (n - 1);
            r.store_unchecked(n, half(c, k) * vx + half(c, k + 1) * vy + half(c, k + 2) * vz);
        }
        const int64_t ir1 = r.ir[1], ir2 = r.ir[2], ir3 = r.ir[3];
#pragma GCC unroll 3
        for (int n = 1; n <= 3; ++n)
            r.store(n, accumulate(r, n, static_cast<int32_t>(c[C_BK + n - 1]), c, H_LCM + 3 * (n - 1), ir1, ir2, ir3));
        if constexpr (kind != Lighting::Plain) {
            int64_t p[4];
#pragma GCC unroll 3
            for (int n = 1; n <= 3; ++n) p[n] = (int64_t{(rgbc >> (8 * (n - 1))) & 0xFF} * r.ir[n]) << 4;
            if constexpr (kind == Lighting::Colour) {
#pragma GCC unroll 3
                for (int n = 1; n <= 3; ++n) r.store_unchecked(n, p[n]);
            } else {
                // Toward the far colour by IR0; the first saturation ignores lm.
#pragma GCC unroll 3
                for (int n = 1; n <= 3; ++n)
                    r.store(n, (int64_t{static_cast<int32_t>(c[C_FC + n - 1])} << 12) - p[n], -0x8000);
                const int64_t ir0 = half(d, 2 * D_IR0);
#pragma GCC unroll 3
                for (int n = 1; n <= 3; ++n) r.store_unchecked(n, p[n] + ir0 * r.ir[n]);
            }
        }
        push_colour(d, r, rgbc);
    }
    for (int n = 1; n <= 3; ++n) {
        d[24 + n] = static_cast<uint32_t>(r.mac[n]);
        d[8 + n] = static_cast<uint32_t>(r.ir[n]);
    }
    d[D_IRGB] = d[D_ORGB] = colour_of(r.ir[1], r.ir[2], r.ir[3]);
    c[C_FLAG] = finish(r.flag);
}

// MVMVA: matrix mx times vector v plus translation cv. No hooks: with hooks on, the general
// path runs it and hands the operands to precise geometry.
void mvmva(CPUState* cpu, uint32_t command) {
    uint32_t* d = cpu->gte_data;
    uint32_t* c = cpu->gte_ctrl;
    Rows r = rows_of(command);
    const uint32_t mx = (command >> 17) & 3, v = (command >> 15) & 3, cv = (command >> 13) & 3;

    int64_t m[9];
    if (mx == 3) {
        // The console's irregular fourth matrix.
        const int64_t red = int64_t{d[D_RGBC] & 0xFF} << 4;
        const int64_t rt13 = half(c, 2), rt22 = half(c, 4);
        const int64_t irregular[9] = {-red, red, half(d, 2 * D_IR0), rt13, rt13, rt13, rt22, rt22, rt22};
        std::memcpy(m, irregular, sizeof m);
    } else {
        for (int k = 0; k < 9; ++k) m[k] = half(c, 16 * static_cast<int>(mx) + k);
    }
    const int vk = v == 3 ? 18 : 4 * static_cast<int>(v);  // IR1..IR3 sit two halves apart
    const int step = v == 3 ? 2 : 1;
    const int64_t vx = half(d, vk), vy = half(d, vk + step), vz = half(d, vk + 2 * step);
    static constexpr uint32_t kTranslation[3] = {C_TR, C_BK, C_FC};

#pragma GCC unroll 3
    for (int n = 1; n <= 3; ++n) {
        const int64_t* row = m + 3 * (n - 1);
        const int64_t t = cv == 3 ? 0 : static_cast<int32_t>(c[kTranslation[cv] + n - 1]);
        const int64_t a1 = (t << 12) + row[0] * vx;
        if (outside44(a1)) [[unlikely]]
            r.flag |= mac_flags(n, a1);
        if (cv == 2) {
            // Far colour: the first column's sum only reaches FLAG; the result drops it.
            const int32_t partial = static_cast<int32_t>(wrap44(a1) >> r.shift);
            r.flag |= bit(static_cast<uint32_t>(partial) + 0x8000u > 0xFFFFu, 25 - n);
            r.store_unchecked(n, row[1] * vy + row[2] * vz);
        } else {
            const int64_t a2 = wrap44(a1) + row[1] * vy;
            if (outside44(a2)) [[unlikely]]
                r.flag |= mac_flags(n, a2);
            r.store(n, wrap44(a2) + row[2] * vz);
        }
    }
    for (int n = 1; n <= 3; ++n) {
        d[24 + n] = static_cast<uint32_t>(r.mac[n]);
        d[8 + n] = static_cast<uint32_t>(r.ir[n]);
    }
    d[D_IRGB] = d[D_ORGB] = colour_of(r.ir[1], r.ir[2], r.ir[3]);
    c[C_FLAG] = finish(r.flag);
}

void nclip(CPUState* cpu) {
    uint32_t* d = cpu->gte_data;
    const int64_t x0 = lo16(d[12]), y0 = hi16(d[12]);
    const int64_t x1 = lo16(d[13]), y1 = hi16(d[13]);
    const int64_t x2 = lo16(d[14]), y2 = hi16(d[14]);
    const int64_t m = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
    const uint32_t sz[3] = {d[D_SZ0 + 1], d[D_SZ0 + 2], d[D_SZ0 + 3]};
    d[D_MAC0] = static_cast<uint32_t>(nclip_decide(static_cast<int32_t>(m), d + D_SXY0, sz, uint16_t(cpu->gte_ctrl[C_H])));
    cpu->gte_ctrl[C_FLAG] = finish(mac0_flags(m));
}

void average_depth(CPUState* cpu, int64_t scale, int64_t sum) {
    const int64_t m = scale * sum;
    const int64_t otz = m >> 12;
    const int64_t clamped = otz < 0 ? 0 : otz > 0xFFFF ? 0xFFFF : otz;
    cpu->gte_data[D_MAC0] = static_cast<uint32_t>(static_cast<int32_t>(m));
    cpu->gte_data[7] = static_cast<uint32_t>(clamped);
    cpu->gte_ctrl[C_FLAG] = finish(mac0_flags(m) | bit(clamped != otz, 18));
}

inline int64_t sz(const uint32_t* d, int i) { return d[D_SZ0 + i] & 0xFFFF; }

void avsz3(CPUState* cpu, uint32_t) {
    const uint32_t* d = cpu->gte_data;
    average_depth(cpu, lo16(cpu->gte_ctrl[C_ZSF3]), sz(d, 1) + sz(d, 2) + sz(d, 3));
}

void avsz4(CPUState* cpu, uint32_t) {
    const uint32_t* d = cpu->gte_data;
    average_depth(cpu, lo16(cpu->gte_ctrl[C_ZSF4]), sz(d, 0) + sz(d, 1) + sz(d, 2) + sz(d, 3));
}

void nclip_command(CPUState* cpu, uint32_t) { nclip(cpu); }

}  // namespace

// Indexed by g_gte_hooks: row 0 calls no hooks, rows 1..3 call them; rows 4..15 (the source
// table exists, or a projection ratio applies) are empty, since those need the general path.
constinit FastCommands gte_fast_commands = [] {
    FastCommands t{};
    for (int hooks = 0; hooks < 4; ++hooks) {
        t.fn[hooks][0x01] = hooks ? projection<1, true> : projection<1, false>;
        t.fn[hooks][0x30] = hooks ? projection<3, true> : projection<3, false>;
        t.fn[hooks][0x06] = nclip_command;
        t.fn[hooks][0x2D] = avsz3;
        t.fn[hooks][0x2E] = avsz4;
        if (hooks == 0) t.fn[hooks][0x12] = mvmva;
        t.fn[hooks][0x1E] = normal_colour<1, Lighting::Plain>;
        t.fn[hooks][0x20] = normal_colour<3, Lighting::Plain>;
        t.fn[hooks][0x1B] = normal_colour<1, Lighting::Colour>;
        t.fn[hooks][0x3F] = normal_colour<3, Lighting::Colour>;
        t.fn[hooks][0x13] = normal_colour<1, Lighting::DepthCue>;
        t.fn[hooks][0x16] = normal_colour<3, Lighting::DepthCue>;
    }
    return t;
}();

void gte_set_avx2(int on) {
    const bool vector = on && cpu_has_avx2;
    gte_fast_commands.fn[0][0x01] = vector ? projection_vector<1, kNoHooks> : projection<1, false>;
    gte_fast_commands.fn[0][0x30] = vector ? projection_vector<3, kNoHooks> : projection<3, false>;
    gte_fast_commands.fn[GTE_HOOKS_PGXP][0x01] = vector ? projection_vector<1, kPgxpHooks> : projection<1, true>;
    gte_fast_commands.fn[GTE_HOOKS_PGXP][0x30] = vector ? projection_vector<3, kPgxpHooks> : projection<3, true>;
    for (int hooks = 2; hooks < 4; ++hooks) {
        gte_fast_commands.fn[hooks][0x01] = vector ? projection_vector<1, kAllHooks> : projection<1, true>;
        gte_fast_commands.fn[hooks][0x30] = vector ? projection_vector<3, kAllHooks> : projection<3, true>;
    }
}

// The AVX2 projection from the start where the CPU has it.
static const bool avx2_chosen = (gte_set_avx2(1), true);

}  // namespace PSXZorv::GTE
