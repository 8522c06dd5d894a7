// GTE fast paths: RTPS, RTPT, NCLIP, AVSZ3 and AVSZ4 straight on the stored register words.
// They read and write only the registers the command uses and gather FLAG without branches;
// on stored forms kept canonical (as every writer keeps them) the words they leave equal those
// of the unpack / command / write-back path.
#include "gpu/gte/gte_fast.h"

#include "gpu/gte/gte_internal.h"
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
    if (h >= 2 * sz3) {
        flag |= GTE_FLAG_DIVIDE;
        return 0x1FFFF;
    }
    return divide_quotient(h, sz3);
}

// The view of one projection: rotation, translation, offsets and the command's fields.
struct View {
    int32_t rt[9];
    int64_t tr[3];
    int64_t ofx, ofy;
    uint32_t h;
    int shift;
    int32_t ir_min;
};

[[gnu::always_inline]] inline View load_view(const uint32_t* c, uint32_t command) {
    View w;
    for (int j = 0; j < 4; ++j) {
        w.rt[2 * j] = lo16(c[j]);
        w.rt[2 * j + 1] = hi16(c[j]);
    }
    w.rt[8] = lo16(c[4]);
    for (int i = 0; i < 3; ++i) w.tr[i] = static_cast<int32_t>(c[C_TR + i]);
    w.ofx = static_cast<int32_t>(c[C_OFX]);
    w.ofy = static_cast<int32_t>(c[C_OFY]);
    w.h = c[C_H] & 0xFFFF;
    w.shift = (command & (1u << 19)) ? 12 : 0;
    w.ir_min = (command & (1u << 10)) ? 0 : -0x8000;
    return w;
}

// Row n (1..3) of the rotation: TRn << 12 + row . vector, checked after every term, wrapped to
// 44 bits between terms; the last sum is not wrapped.
template <int n>
[[gnu::always_inline]] inline int64_t rotate_row(const View& w, int64_t vx, int64_t vy, int64_t vz, uint32_t& flag) {
    const int32_t* r = w.rt + 3 * (n - 1);
    const int64_t a1 = (w.tr[n - 1] << 12) + r[0] * vx;
    const int64_t a2 = wrap44(a1) + r[1] * vy;
    const int64_t a3 = wrap44(a2) + r[2] * vz;
    // One test for the common case that no sum left the 44-bit range.
    const uint64_t out = (static_cast<uint64_t>(a1 - kMacMin) | static_cast<uint64_t>(a2 - kMacMin) |
                          static_cast<uint64_t>(a3 - kMacMin)) >> 44;
    if (out != 0) [[unlikely]]
        flag |= mac_flags(n, a1) | mac_flags(n, a2) | mac_flags(n, a3);
    return a3;
}

// Projects the vertex in data registers 2i, 2i+1; returns the divider's quotient. replay: a
// side-effect replay bracket is open.
[[gnu::always_inline]] inline uint32_t project(uint32_t* d, const View& w, int i, bool replay, uint32_t& flag) {
    const int64_t vx = lo16(d[2 * i]), vy = hi16(d[2 * i]), vz = lo16(d[2 * i + 1]);
    const int64_t a[3] = {rotate_row<1>(w, vx, vy, vz, flag), rotate_row<2>(w, vx, vy, vz, flag),
                          rotate_row<3>(w, vx, vy, vz, flag)};
    const int32_t mac1 = static_cast<int32_t>(a[0] >> w.shift);
    const int32_t mac2 = static_cast<int32_t>(a[1] >> w.shift);
    const int32_t mac3 = static_cast<int32_t>(a[2] >> w.shift);
    const int32_t ir1 = clamp(mac1, w.ir_min, 0x7FFF);
    const int32_t ir2 = clamp(mac2, w.ir_min, 0x7FFF);
    const int32_t ir3 = clamp(mac3, w.ir_min, 0x7FFF);
    // IR3's flag looks at the depth (sum >> 12) whatever sf and lm say.
    const int32_t depth = static_cast<int32_t>(a[2] >> 12);
    const int32_t sz3 = clamp(depth, 0, 0xFFFF);
    flag |= bit(ir1 != mac1, 24) | bit(ir2 != mac2, 23) | bit(depth < -0x8000 || depth > 0x7FFF, 22) |
            bit(sz3 != depth, 18);
    d[25] = static_cast<uint32_t>(mac1);
    d[26] = static_cast<uint32_t>(mac2);
    d[27] = static_cast<uint32_t>(mac3);
    d[9] = static_cast<uint32_t>(ir1);
    d[10] = static_cast<uint32_t>(ir2);
    d[11] = static_cast<uint32_t>(ir3);

    d[D_SZ0] = d[D_SZ0 + 1] & 0xFFFF;
    d[D_SZ0 + 1] = d[D_SZ0 + 2] & 0xFFFF;
    d[D_SZ0 + 2] = d[D_SZ0 + 3] & 0xFFFF;
    d[D_SZ0 + 3] = static_cast<uint32_t>(sz3);

    const uint32_t q = divide(flag, w.h, static_cast<uint32_t>(sz3));
    const int64_t x = int64_t{q} * ir1 + w.ofx;
    const int64_t y = int64_t{q} * ir2 + w.ofy;
    const int32_t sx = clamp(static_cast<int32_t>(x >> 16), -0x400, 0x3FF);
    const int32_t sy = clamp(static_cast<int32_t>(y >> 16), -0x400, 0x3FF);
    // x >> 16 fits in int32: |q * ir| < 2^32 and |ofx| < 2^31.
    flag |= mac0_flags(x) | mac0_flags(y) | bit(sx != (x >> 16), 14) | bit(sy != (y >> 16), 13);
    const uint32_t sxy = pack_halves(static_cast<int16_t>(sx), static_cast<int16_t>(sy));
    d[D_SXY0] = d[D_SXY0 + 1];
    d[D_SXY0 + 1] = d[D_SXY0 + 2];
    d[D_SXY0 + 2] = d[D_SXYP] = sxy;

    gpu_ws_note_gte_sxy(static_cast<int16_t>(sx), static_cast<int16_t>(sy));
    if (!replay) {
        const int32_t px = static_cast<int32_t>(x < -0x10000000 ? -0x10000000 : x > 0x0FFFFFFF ? 0x0FFFFFFF : x);
        const int32_t py = static_cast<int32_t>(y < -0x10000000 ? -0x10000000 : y > 0x0FFFFFFF ? 0x0FFFFFFF : y);
        pgxp_gte_push_sxy(px, py, static_cast<uint32_t>(sz3), sxy);
    }
    return q;
}

void depth_cue_from_divide(uint32_t* d, const uint32_t* c, uint32_t q, uint32_t& flag) {
    const int64_t m = int64_t{lo16(c[C_DQA])} * q + static_cast<int32_t>(c[C_DQB]);
    const int32_t ir0_raw = static_cast<int32_t>(m >> 12);
    const int32_t ir0 = clamp(ir0_raw, 0, 0x1000);
    flag |= mac0_flags(m) | bit(ir0 != ir0_raw, 12);
    d[D_MAC0] = static_cast<uint32_t>(static_cast<int32_t>(m));
    d[D_IR0] = static_cast<uint32_t>(ir0);
}

template <int vertices>
void projection(CPUState* cpu, uint32_t command) {
    uint32_t* d = cpu->gte_data;
    uint32_t* c = cpu->gte_ctrl;
    const View w = load_view(c, command);
    const bool replay = gte_replaying();
    if (!replay) psx_ws_note_gte_project(vertices);
    uint32_t flag = 0;
    uint32_t q = 0;
    for (int i = 0; i < vertices; ++i) q = project(d, w, i, replay, flag);
    depth_cue_from_divide(d, c, q, flag);
    d[D_IRGB] = d[D_ORGB] =
        packed_colour(static_cast<int16_t>(d[9]), static_cast<int16_t>(d[10]), static_cast<int16_t>(d[11]));
    c[C_FLAG] = finish(flag);
}

void nclip(CPUState* cpu) {
    uint32_t* d = cpu->gte_data;
    const int64_t x0 = lo16(d[12]), y0 = hi16(d[12]);
    const int64_t x1 = lo16(d[13]), y1 = hi16(d[13]);
    const int64_t x2 = lo16(d[14]), y2 = hi16(d[14]);
    const int64_t m = x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1);
    d[D_MAC0] = static_cast<uint32_t>(static_cast<int32_t>(m));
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

}  // namespace

bool gte_fast_execute(CPUState* cpu, uint32_t op, uint32_t command) {
    const uint32_t* d = cpu->gte_data;
    switch (op) {
    case 0x01: projection<1>(cpu, command); return true;
    case 0x30: projection<3>(cpu, command); return true;
    case 0x06: nclip(cpu); return true;
    case 0x2D: average_depth(cpu, lo16(cpu->gte_ctrl[C_ZSF3]), sz(d, 1) + sz(d, 2) + sz(d, 3)); return true;
    case 0x2E:
        average_depth(cpu, lo16(cpu->gte_ctrl[C_ZSF4]), sz(d, 0) + sz(d, 1) + sz(d, 2) + sz(d, 3));
        return true;
    default: return false;
    }
}

}  // namespace PSXZorv::GTE
