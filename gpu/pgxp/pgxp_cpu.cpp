// Precise geometry: the five tracking hooks the interpreter calls after loads, stores, ALU
// operations, multiplies/divides and COP2 moves.
#include "gpu/pgxp/pgxp_cpu.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "gpu/pgxp/pgxp_internal.h"
#include "runtime/interpreter/block_chain.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_pgxp.h"

using namespace pgxp;

namespace {

#define PGXP_INLINE inline __attribute__((always_inline))

const PGXPValue kNoShadow = {};  // register 0 as a source: always dead

constexpr uint32_t op_of(uint32_t w) { return w >> 26; }
constexpr uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
constexpr uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
constexpr uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
constexpr uint32_t sa_of(uint32_t w) { return (w >> 6) & 31; }
constexpr uint32_t fn_of(uint32_t w) { return w & 63; }

PGXP_INLINE const PGXPValue& source(uint32_t r) { return r == 0 ? kNoShadow : g.cpu[r]; }

// copy(shadow of register r, v); register 0 reads as dead.
PGXP_INLINE void copy_register(PGXPValue& d, uint32_t r, uint32_t value) {
    if (r == 0) plain(d, value);
    else copy(d, g.cpu[r], value);
}

int32_t sext16(uint32_t v) { return int32_t(int16_t(uint16_t(v))); }
int32_t to_fixed(int32_t integer) { return int32_t(uint32_t(integer) << 16); }

bool unclamped(const PGXPValue& s) { return (s.flags & PGXP_UNCLAMPED) != 0; }

PGXP_INLINE bool x_usable(const PGXPValue& s, uint32_t v) {
    return live(s) && (s.flags & PGXP_X_VALID) && !unclamped(s) && ((v ^ s.value) & 0xFFFF) == 0;
}

PGXP_INLINE bool y_usable(const PGXPValue& s, uint32_t v) {
    return live(s) && (s.flags & PGXP_Y_VALID) && !unclamped(s) && ((v ^ s.value) >> 16) == 0;
}

PGXP_INLINE bool usable_depth(const PGXPValue& s) { return live(s) && (s.flags & PGXP_Z_VALID) && s.z != 0; }

// The rounded bits an operand carries into an arithmetic result.
PGXP_INLINE uint16_t carried_rounding(const PGXPValue& s, uint32_t v) {
    if (!live(s) || unclamped(s)) return 0;
    uint16_t f = 0;
    if ((s.flags & (PGXP_X_VALID | PGXP_X_ROUNDED)) == (PGXP_X_VALID | PGXP_X_ROUNDED) && ((v ^ s.value) & 0xFFFF) == 0)
        f |= PGXP_X_ROUNDED;
    if ((s.flags & (PGXP_Y_VALID | PGXP_Y_ROUNDED)) == (PGXP_Y_VALID | PGXP_Y_ROUNDED) && ((v ^ s.value) >> 16) == 0)
        f |= PGXP_Y_ROUNDED;
    return f;
}

// The double value of register r holding v; false when it is not precise (the result is then v).
PGXP_INLINE bool precise(uint32_t r, uint32_t v, double* p) {
    if (r == 0) {
        *p = 0.0;
        return false;
    }
    if (live(g.cpu_s[r], v)) {
        *p = g.cpu_s[r].precise;
        return true;
    }
    const PGXPValue& s = g.cpu[r];
    if (live(s) && s.value == v && (s.flags & 3) == 3 && (v < 0x10000 || v == uint32_t(sext16(v))) &&
        uint32_t(s.y) == (v & 0xFFFF0000u)) {
        *p = s.x / 65536.0 + (v >= 0x8000 && v <= 0xFFFF ? 65536.0 : 0.0);
        return true;
    }
    *p = double(int32_t(v));
    return false;
}

// A shadow's fields other than its projection, built before the destination is written (it may
// be one of the sources).
struct Fields {
    int32_t x = 0, y = 0;
    uint16_t z = 0, flags = 0;
};

PGXP_INLINE void put(PGXPValue& d, const Fields& f, uint32_t value) {
    d.x = f.x;
    d.y = f.y;
    d.z = f.z;
    d.flags = f.flags;
    d.value = value;
    d.generation = g.generation;
}

// One half of a bitwise result taken from source s (operand value v); true when it passes.
template <bool High>
PGXP_INLINE bool half_carry(const PGXPValue& s, uint32_t v, uint32_t r, Fields& d) {
    constexpr uint16_t valid = High ? PGXP_Y_VALID : PGXP_X_VALID;
    constexpr uint16_t rounded = High ? PGXP_Y_ROUNDED : PGXP_X_ROUNDED;
    constexpr uint32_t shift = High ? 16 : 0;
    if (!live(s) || (s.flags & (valid | PGXP_UNCLAMPED)) != valid || (((v ^ s.value) >> shift) & 0xFFFF) != 0)
        return false;
    const int32_t p = High ? s.y : s.x;
    const uint32_t hv = (v >> shift) & 0xFFFF, hr = (r >> shift) & 0xFFFF;
    if (((hv ^ hr) & 0x7FF) != 0) return false;
    const int32_t n = sext16(hv);
    const int64_t dev = int64_t(p) - int64_t(n) * 65536;
    bool ok;
    if (s.flags & rounded) {
        ok = dev >= -0xFFFF && dev <= 0x1FFFF;
    } else {
        const int32_t low11 = int32_t(uint32_t(n) << 21) >> 21;
        const uint32_t bits = (uint32_t(n) >> 11) & 3;
        if (g.preserve_projection && low11 >= -1023 && low11 <= 1022 && bits == (low11 < 0 ? 3u : 0u) &&
            dev >= -0x3FFFF && dev <= 0x4FFFF)
            ok = true;
        else
            ok = (p >> 16) == n;
    }
    if (!ok) return false;
    const int32_t out = int32_t(uint32_t(p) + ((hr - hv) << 16));
    if (High) d.y = out;
    else d.x = out;
    d.flags |= valid | (s.flags & rounded);
    return true;
}

PGXP_INLINE void bitwise(PGXPValue& d, const PGXPValue& a_in, uint32_t a_in_v, const PGXPValue& b_in, uint32_t b_in_v,
                         uint32_t r) {
    const PGXPValue* A = &a_in;
    const PGXPValue* B = &b_in;
    uint32_t a = a_in_v, b = b_in_v;
    if (!usable_depth(*A) && usable_depth(*B)) {
        std::swap(A, B);
        std::swap(a, b);
    }
    Fields out;
    const PGXPValue* low = nullptr;
    const PGXPValue* high = nullptr;
    if (half_carry<false>(*A, a, r, out)) low = A;
    else if (half_carry<false>(*B, b, r, out)) low = B;
    else if ((r & 0xFFFF) == 0) out.flags |= PGXP_X_VALID;
    if (half_carry<true>(*A, a, r, out)) high = A;
    else if (half_carry<true>(*B, b, r, out)) high = B;
    else if (r < 0x10000) out.flags |= PGXP_Y_VALID;
    if (low && low == high && (out.flags & 3) == 3) {
        const PGXPValue* other = low == A ? B : A;
        if (usable_depth(*low) && !usable_depth(*other)) {
            out.z = low->z;
            out.flags |= PGXP_Z_VALID;
        }
    }
    put(d, out, r);
}

// The kinds of ALU word, each with a handler of its own.
enum AluKind { kShift, kMoveFrom, kMoveTo, kAddSub, kBitwise, kOtherR, kAddi, kBitwiseImm, kLui, kOtherI };

template <int K>
PGXP_INLINE void alu_scalar(uint32_t w, uint32_t dest, uint32_t result, uint32_t a, uint32_t b) {
    const uint32_t rs = rs_of(w), rt = rt_of(w), fn = fn_of(w);
    PGXPScalar& d = g.cpu_s[dest];
    double pa = 0, pb = 0;
    if constexpr (K == kAddSub) {
        const bool sub = fn >= 0x22;
        const bool ok_a = precise(rs, a, &pa), ok_b = precise(rt, b, &pb);
        const int64_t wide = sub ? int64_t(int32_t(a)) - int32_t(b) : int64_t(int32_t(a)) + int32_t(b);
        if ((!ok_a && !ok_b) || wide != int64_t(int32_t(result))) return kill(d);
        return set_scalar(d, sub ? pa - pb : pa + pb, result);
    } else if constexpr (K == kBitwise) {
        if (fn == 0x25 && (rs == 0 || rt == 0) && precise(rs == 0 ? rt : rs, result, &pa))
            return set_scalar(d, pa, result);
        return kill(d);
    } else if constexpr (K == kShift) {
        if (rt == 0 || !precise(rt, a, &pa)) return kill(d);
        const uint32_t n = b & 31;
        if (fn == 0x00 || fn == 0x04) {
            if (int64_t(int32_t(a)) * (int64_t(1) << n) != int64_t(int32_t(result))) return kill(d);
            return set_scalar(d, std::ldexp(pa, int(n)), result);
        }
        if ((fn == 0x02 || fn == 0x06) && int32_t(a) < 0) return kill(d);
        return set_scalar(d, std::ldexp(pa, -int(n)), result);
    } else if constexpr (K == kMoveTo) {
        if (rs != 0 && precise(rs, result, &pa)) return set_scalar(d, pa, result);
        return kill(d);
    } else if constexpr (K == kMoveFrom) {
        const PGXPScalar& s = g.cpu_s[fn == 0x10 ? 32 : 33];
        if (live(s, result)) return set_scalar(d, s.precise, result);
        return kill(d);
    } else if constexpr (K == kAddi) {
        if (rs != 0 && precise(rs, a, &pa) && int64_t(int32_t(a)) + int32_t(b) == int64_t(int32_t(result)))
            return set_scalar(d, pa + int32_t(b), result);
        return kill(d);
    } else {
        kill(d);
    }
}

PGXP_INLINE void add_sub_shadow(PGXPValue& d, uint32_t w, uint32_t result, uint32_t a, uint32_t b) {
    const uint32_t rs = rs_of(w), rt = rt_of(w), fn = fn_of(w);
    const bool sub = fn >= 0x22;
    if (rt == 0) return copy_register(d, rs, result);
    if (rs == 0 && !sub) return copy_register(d, rt, result);
    if (!g.cpu_mode) return plain(d, result);
    const PGXPValue& A = source(rs);
    const PGXPValue& B = g.cpu[rt];
    const int32_t lowa = int32_t(a & 0xFFFF), lowb = int32_t(b & 0xFFFF);
    const int32_t low = sub ? lowa - lowb : lowa + lowb;
    const uint32_t full = sub ? a - b : a + b;
    if ((result & 0xFFFF) != (uint32_t(low) & 0xFFFF) || result != full || low < 0 || low > 0xFFFF)
        return plain(d, result);
    const bool xa = x_usable(A, a), ya = y_usable(A, a), xb = x_usable(B, b), yb = y_usable(B, b);
    if (!(xa || ya || xb || yb)) return plain(d, result);
    const int32_t ax = xa ? A.x : to_fixed(sext16(a)), ay = ya ? A.y : int32_t(a & 0xFFFF0000u);
    const int32_t bx = xb ? B.x : to_fixed(sext16(b)), by = yb ? B.y : int32_t(b & 0xFFFF0000u);
    Fields out;
    out.x = int32_t(sub ? uint32_t(ax) - uint32_t(bx) : uint32_t(ax) + uint32_t(bx));
    out.y = int32_t(sub ? uint32_t(ay) - uint32_t(by) : uint32_t(ay) + uint32_t(by));
    out.flags = uint16_t(3 | carried_rounding(A, a) | carried_rounding(B, b));
    // Depth transfer from one operand, against the other.
    const PGXPValue* from = nullptr;
    const PGXPValue* other = nullptr;
    if (xa && (A.flags & PGXP_Y_VALID) && A.value == a) from = &A, other = &B;
    else if (!sub && xb && (B.flags & PGXP_Y_VALID) && B.value == b) from = &B, other = &A;
    if (from && usable_depth(*from) && !usable_depth(*other)) {
        out.z = from->z;
        out.flags |= PGXP_Z_VALID;
    }
    put(d, out, result);
}

PGXP_INLINE void shift_shadow(PGXPValue& d, uint32_t w, uint32_t result, uint32_t a, uint32_t b) {
    const uint32_t fn = fn_of(w);
    const PGXPValue& T = source(rt_of(w));
    const uint32_t n = fn >= 0x04 ? (b & 31) : sa_of(w);
    if (!g.cpu_mode || !live(T) || n != 16) return plain(d, result);
    Fields out;
    if (fn == 0x00 || fn == 0x04) {
        out.flags = PGXP_X_VALID;
        if (x_usable(T, a)) {
            out.y = T.x;
            out.flags = (T.flags & PGXP_X_ROUNDED) ? 0x23 : 0x03;
        }
    } else {
        out.flags = PGXP_Y_VALID;
        out.y = int32_t(result & 0xFFFF0000u);
        if (y_usable(T, a)) {
            out.x = T.y;
            out.flags = (T.flags & PGXP_Y_ROUNDED) ? 0x13 : 0x03;
        }
    }
    put(d, out, result);
}

PGXP_INLINE void addi_shadow(PGXPValue& d, uint32_t w, uint32_t result, uint32_t a, uint32_t imm) {
    const uint32_t rs = rs_of(w);
    const int32_t i = int32_t(imm);
    if (i == 0) return copy_register(d, rs, result);
    const PGXPValue& A = source(rs);
    const int32_t lowa = int32_t(a & 0xFFFF), low = lowa + i;
    if (!g.cpu_mode || !live(A) || (result & 0xFFFF) != (uint32_t(low) & 0xFFFF) || result != a + imm || low < 0 ||
        low > 0xFFFF)
        return plain(d, result);
    const bool xu = x_usable(A, a), yu = y_usable(A, a);
    if (!(xu || yu)) return plain(d, result);
    Fields out;
    out.x = int32_t(uint32_t(xu ? A.x : to_fixed(lowa)) + (uint32_t(i) << 16));
    out.y = yu ? A.y : int32_t(a & 0xFFFF0000u);
    out.flags = uint16_t(3 | carried_rounding(A, a));
    if (xu && yu && a == A.value && (A.flags & PGXP_Z_VALID) && A.z != 0) {
        out.z = A.z;
        out.flags |= PGXP_Z_VALID;
    }
    put(d, out, result);
}

// Writes the SXYP/SXY2 mirror after a COP2 write of register 14 or 15.
void mirror_sxy(uint32_t reg) {
    if (reg == 15) g.gte_data[14] = g.gte_data[15];
    else if (reg == 14) g.gte_data[15] = g.gte_data[14];
}

// The tracking of a whole word (value) stored from register rt into slot m: the slot takes the
// register's shadow, or in CPU mode a short value's live scalar; a store-ring record.
PGXP_INLINE void store_whole(uint32_t rt, uint32_t address, uint32_t value, PGXPValue* m) {
    const int src_live = rt != 0 && live(g.cpu[rt]);
    const uint16_t src_flags = rt != 0 ? g.cpu[rt].flags : 0;
    if (rt != 0) copy(*m, g.cpu[rt], value);
    else plain(*m, value);
    const PGXPScalar& sc = g.cpu_s[rt];
    const int32_t v = int32_t(value);
    if (rt != 0 && g.cpu_mode && live(sc, value) && v >= -32768 && v <= 32767 && sc.precise - v > -1.0 &&
        sc.precise - v < 2.0) {
        const int32_t fx = int32_t(std::floor(sc.precise * 65536.0));
        plain(*m, value);
        m->x = fx;
        m->y = int32_t(value & 0xFFFF0000u);
        m->flags = int32_t(std::floor(sc.precise)) != v ? 0x13 : 0x03;
    }
    note_store(address, value, 0x2B, uint8_t(rt), src_live, src_flags, m);
}

}  // namespace

extern "C" const InterpPgxpHooks pgxp_hooks_table = {psx_pgxp_load, psx_pgxp_store, psx_pgxp_alu, psx_pgxp_muldiv,
                                                    psx_pgxp_cop2};

extern "C" void psx_pgxp_load(CPUState*, uint32_t w, uint32_t address, uint32_t value) {
    const uint32_t rt = rt_of(w), op = op_of(w);
    if (!g.active || rt == 0) return;
    kill(g.cpu_s[rt]);
    PGXPValue& d = g.cpu[rt];
    if (op == 0x23 || (op == 0x22 && (address & 3) == 3) || (op == 0x26 && (address & 3) == 0)) {
        if (PGXPValue* m = journaled(address)) return copy(d, *m, value);
        return plain(d, value);
    }
    if (op == 0x21 || op == 0x25) {
        plain(d, value);
        d.y = int32_t(value & 0xFFFF0000u);
        d.flags = PGXP_Y_VALID;
        const PGXPValue* m = slot_of(address, nullptr);
        const bool high = (address & 2) != 0;
        const uint16_t valid = high ? PGXP_Y_VALID : PGXP_X_VALID;
        const uint16_t rounded = high ? PGXP_Y_ROUNDED : PGXP_X_ROUNDED;
        if (m && live(*m) && !unclamped(*m) && (m->flags & valid) && ((m->value >> (high ? 16 : 0)) & 0xFFFF) == (value & 0xFFFF)) {
            d.x = high ? m->y : m->x;
            d.flags = uint16_t(3 | ((m->flags & rounded) ? PGXP_X_ROUNDED : 0));
        }
        return;
    }
    plain(d, value);
}

extern "C" void psx_pgxp_store(CPUState*, uint32_t w, uint32_t address, uint32_t value) {
    if (!g.active) return;
    const uint32_t rt = rt_of(w), op = op_of(w);
    const bool whole = op == 0x2B || (op == 0x2A && (address & 3) == 3) || (op == 0x2E && (address & 3) == 0);
    if (op != 0x28 && op != 0x29 && !whole && op != 0x2A && op != 0x2E) return;
    PGXPValue* m = journaled(address);
    if (!m) return;
    const int src_live = rt != 0 && live(g.cpu[rt]);
    const uint16_t src_flags = rt != 0 ? g.cpu[rt].flags : 0;
    if (op == 0x28) {
        if (!live(*m)) return;
        const uint32_t shift = (address & 3) * 8;
        m->value = (m->value & ~(0xFFu << shift)) | ((value & 0xFF) << shift);
        const uint16_t half = shift >= 16 ? (PGXP_Y_VALID | PGXP_Y_ROUNDED) : (PGXP_X_VALID | PGXP_X_ROUNDED);
        m->flags &= uint16_t(~(half | PGXP_Z_VALID | PGXP_PROJECTION | PGXP_UNCLAMPED));
        m->z = 0;
        return;
    }
    if (op == 0x29) {
        const bool high = (address & 2) != 0;
        const uint32_t shift = high ? 16 : 0;
        const uint32_t half = value & 0xFFFF;
        const uint16_t valid = high ? PGXP_Y_VALID : PGXP_X_VALID;
        const uint16_t rounded = high ? PGXP_Y_ROUNDED : PGXP_X_ROUNDED;
        if (!live(*m)) plain(*m, half << shift);
        m->value = (m->value & ~(0xFFFFu << shift)) | (half << shift);
        m->flags &= uint16_t(~(valid | rounded | PGXP_Z_VALID | PGXP_PROJECTION | PGXP_UNCLAMPED));
        m->z = 0;
        const int32_t t = sext16(half);
        int32_t& slot = high ? m->y : m->x;
        const PGXPScalar& sc = g.cpu_s[rt];
        const double dev = sc.precise - t;
        if (rt != 0 && g.cpu_mode && sc.generation == g.generation && (sc.value & 0xFFFF) == half && dev > -1.0 &&
            dev < 2.0) {
            slot = int32_t(std::floor(sc.precise * 65536.0));
            m->flags |= valid;
            if (int32_t(std::floor(sc.precise)) != t) m->flags |= rounded;
        } else if (rt != 0 && x_usable(g.cpu[rt], value) && (g.cpu[rt].value & 0xFFFF) == half) {
            slot = g.cpu[rt].x;
            m->flags |= valid;
            if (g.cpu[rt].flags & PGXP_X_ROUNDED) m->flags |= rounded;
        }
        note_store(address, half, 0x29, uint8_t(rt), src_live, src_flags, m);
        return;
    }
    if (!whole) {
        m->generation = 0;
        return;
    }
    store_whole(rt, address, value, m);
}

namespace {

// The ALU tracking of words of kind K: the destination's scalar (CPU mode), then its shadow.
// dest: the register it writes, not r0.
template <int K>
PGXP_INLINE void alu_body(uint32_t w, uint32_t dest, uint32_t result, uint32_t a, uint32_t b) {
    const uint32_t rs = rs_of(w), fn = fn_of(w);
    if (g.cpu_mode) alu_scalar<K>(w, dest, result, a, b);
    PGXPValue& d = g.cpu[dest];
    if constexpr (K == kMoveTo) {
        if (rs != 0 && g.cpu_mode) return copy(d, g.cpu[rs], result);
        return plain(d, result);
    } else if constexpr (K == kMoveFrom) {
        if (g.cpu_mode) return copy(d, g.cpu[fn == 0x10 ? 32 : 33], result);
        return plain(d, result);
    } else if constexpr (K == kAddSub) {
        return add_sub_shadow(d, w, result, a, b);
    } else if constexpr (K == kBitwise) {
        const uint32_t rt = rt_of(w);
        if (fn == 0x25 && (rs == 0 || rt == 0)) return copy_register(d, rs == 0 ? rt : rs, result);
        return bitwise(d, source(rs), a, source(rt), b, result);
    } else if constexpr (K == kShift) {
        return shift_shadow(d, w, result, a, b);
    } else if constexpr (K == kBitwiseImm) {
        bitwise(d, source(rs), a, kNoShadow, b, result);
        if (op_of(w) == 0x0D && (a & 0xFFFF) == 0 && !(d.flags & PGXP_X_VALID)) {
            d.x = to_fixed(int32_t(b & 0xFFFF));
            d.flags |= PGXP_X_VALID;
        }
    } else if constexpr (K == kLui) {
        plain(d, result);
        d.y = int32_t(result & 0xFFFF0000u);
        d.flags = 3;
    } else if constexpr (K == kAddi) {
        return addi_shadow(d, w, result, a, b);
    } else {
        plain(d, result);
    }
}

// The ALU hook for words of kind K.
template <int K>
__attribute__((noinline)) void alu_of_kind(uint32_t w, uint32_t result, uint32_t a, uint32_t b) {
    constexpr bool r_type = K <= kOtherR;
    const uint32_t dest = K == kMoveTo ? (fn_of(w) == 0x11 ? 32 : 33) : r_type ? rd_of(w) : rt_of(w);
    if (dest != 0) alu_body<K>(w, dest, result, a, b);
}

// The whole tracking of kind K, kept out of line: the quick cases below return without it.
template <int K>
__attribute__((noinline)) void alu_full(uint32_t w, uint32_t dest, uint32_t result, uint32_t a, uint32_t b) {
    alu_body<K>(w, dest, result, a, b);
}

// What bitwise() writes for dest (the scalar killed in CPU mode) where the shadow of register s (value
// v) alone may carry a half into the result and register p gives it none (p 0: nor a depth either).
__attribute__((noinline)) void carried_result(uint32_t s, uint32_t v, uint32_t p, uint32_t dest, uint32_t result) {
    const PGXPValue& S = g.cpu[s];
    Fields out;
    const bool low = half_carry<false>(S, v, result, out);
    if (!low && (result & 0xFFFF) == 0) out.flags |= PGXP_X_VALID;
    const bool high = half_carry<true>(S, v, result, out);
    if (!high && result < 0x10000) out.flags |= PGXP_Y_VALID;
    if (low && high && usable_depth(S) && !usable_depth(source(p))) {
        out.z = S.z;
        out.flags |= PGXP_Z_VALID;
    }
    if (g.cpu_mode) kill(g.cpu_s[dest]);
    put(g.cpu[dest], out, result);
}

// What no plain word changes, read once for a run of them. Mode 0 or 1: the CPU mode, known to
// be so (else -1: read).
template <int Mode>
struct Run {
    uint32_t generation;
    bool read_mode;
    PGXP_INLINE bool cpu_mode() const { return Mode < 0 ? read_mode : Mode != 0; }
};

template <class R>
PGXP_INLINE bool live_in(const R& run, const PGXPScalar& s, uint32_t v) {
    return s.generation == run.generation && s.value == v;
}

// No valid half in the shadow of register r: such a source carries no precise half.
PGXP_INLINE bool no_half(uint32_t r) { return (g.cpu[r].flags & (PGXP_X_VALID | PGXP_Y_VALID)) == 0; }

// Not both halves valid and no live scalar for its value v: register r has no precise value (what
// precise() finds).
template <class R>
PGXP_INLINE bool no_value(const R& run, uint32_t r, uint32_t v) {
    return (g.cpu[r].flags & (PGXP_X_VALID | PGXP_Y_VALID)) != 3 && !live_in(run, g.cpu_s[r], v);
}

// No valid half and no live scalar for its value v: such a source gives no precise result.
template <class R>
PGXP_INLINE bool bare(const R& run, uint32_t r, uint32_t v) { return no_half(r) && !live_in(run, g.cpu_s[r], v); }

// Whether register r (operand value v) may carry a half into the bitwise result res: the tests
// that half_carry makes before its deviation test, for both halves at once.
template <class R>
PGXP_INLINE bool may_carry(const R& run, uint32_t r, uint32_t v, uint32_t res) {
    const PGXPValue& s = g.cpu[r];
    if (!(s.flags & (PGXP_X_VALID | PGXP_Y_VALID)) || s.generation != run.generation || (s.flags & PGXP_UNCLAMPED))
        return false;
    const uint32_t differ = (v ^ s.value) | ((v ^ res) & 0x07FF07FFu);
    return ((s.flags & PGXP_X_VALID) && (differ & 0xFFFF) == 0) || ((s.flags & PGXP_Y_VALID) && (differ >> 16) == 0);
}

// A result whose sources give it nothing precise, with the halves f valid: what alu_body<K> writes
// then.
template <class R>
PGXP_INLINE void result_with(const R& run, uint32_t dest, uint32_t result, int32_t x, int32_t y, uint16_t f) {
    if (run.cpu_mode()) g.cpu_s[dest].generation = 0;
    PGXPValue& d = g.cpu[dest];
    d.x = x;
    d.y = y;
    d.z = 0;
    d.flags = f;
    d.value = result;
    d.generation = run.generation;
}

// The halves of a bitwise result that no source carries a half into: those that are zero.
PGXP_INLINE uint16_t zero_halves(uint32_t result) {
    return uint16_t(((result & 0xFFFF) == 0 ? PGXP_X_VALID : 0) | (result < 0x10000 ? PGXP_Y_VALID : 0));
}

// The halves of v as a shadow holds them exactly (no fraction): x, then y.
PGXP_INLINE int32_t exact_x(uint32_t v) { return int32_t((v & 0xFFFF) << 16); }
PGXP_INLINE int32_t exact_y(uint32_t v) { return int32_t(v & 0xFFFF0000u); }

// Whether precise() takes a register holding v with both halves valid as precise: a value of 16 bits.
PGXP_INLINE bool short_value(uint32_t v) { return v < 0x10000 || v == uint32_t(sext16(v)); }

// The tracking of plain words. A register whose bit is set in `unwritten` has the shadow of a
// result without a fraction still to be written, with its scalar killed in CPU mode: no valid half
// (what result_with(.., 0, 0, 0) writes, with the register's value); its bit set in `zeros`, the
// halves of its value that are zero valid (a bitwise result that no source carries a half into);
// its bit set in `exact`, both halves valid and exact (a LUI, or an ADDIU of such a register). Its
// shadow and scalar in memory are stale until write_back, or a word that reads them there, writes
// them. Bit 0: register 0, which reads as a source with no valid half and is never written.
// Exact: the exact results are kept so (else their shadows are written at once, or left to
// alu_full). A register whose bit is set in `untracked` has a shadow, still to be written or in
// memory, with no valid half and, in CPU mode, no live scalar for its value: as a source it gives
// the words of every kind what a source with nothing precise gives them. For a register still to be
// written, that bit comes before `zeros`, which comes before `exact`; for any other they mean nothing.
// Mode: as Run's.
template <bool Exact, int Mode = -1>
struct Tracker {
    Run<Mode> run{g.generation, g.cpu_mode != 0};
    uint32_t unwritten = 1, zeros = 0, exact = 0, untracked = 1;

    PGXP_INLINE bool plain_source(uint32_t r) const { return ((untracked >> r) & 1) != 0; }

    PGXP_INLINE bool pending(uint32_t r) const { return ((unwritten >> r) & 1) != 0; }
    PGXP_INLINE bool pending_exact(uint32_t r) const {
        return Exact && (((exact & ~(zeros | untracked)) >> r) & 1) != 0;
    }
    PGXP_INLINE bool pending_zeros(uint32_t r) const { return (((zeros & ~untracked) >> r) & 1) != 0; }
    // The valid halves of a pending register holding v.
    PGXP_INLINE uint16_t pending_flags(uint32_t r, uint32_t v) const {
        if (pending_exact(r)) return PGXP_X_VALID | PGXP_Y_VALID;
        return pending_zeros(r) ? zero_halves(v) : uint16_t(0);
    }
    // The shadow written for a pending register holding v.
    PGXP_INLINE void write(uint32_t r, uint32_t v) {
        if (pending_exact(r)) result_with(run, r, v, exact_x(v), exact_y(v), PGXP_X_VALID | PGXP_Y_VALID);
        else result_with(run, r, v, 0, 0, pending_flags(r, v));
    }

    // Writes the shadow of register r if it is still to be written.
    PGXP_INLINE void settle(const uint32_t* regs, uint32_t r) {
        if (r == 0 || !pending(r)) return;
        unwritten &= ~(1u << r);
        write(r, regs[r]);
    }

    PGXP_INLINE void write_back(const uint32_t* regs) {
        for (uint32_t m = unwritten & ~1u; m != 0; m &= m - 1) {
            const uint32_t r = uint32_t(__builtin_ctz(m));
            write(r, regs[r]);
        }
        unwritten = untracked = 1;
        zeros = exact = 0;
    }

    // The destination's shadow: nothing precise, written later.
    PGXP_INLINE void nothing(uint32_t dest) {
        unwritten |= 1u << dest;
        untracked |= 1u << dest;
    }
    // The destination's shadow: both halves valid and exact, written later.
    PGXP_INLINE void exact_result(uint32_t dest) {
        unwritten |= 1u << dest;
        untracked &= ~(1u << dest);
        zeros &= ~(1u << dest);
        exact |= 1u << dest;
    }
    // The destination's shadow with valid halves f (and x, y), written now.
    PGXP_INLINE void halves(uint32_t dest, uint32_t result, int32_t x, int32_t y, uint16_t f) {
        unwritten &= ~(1u << dest);
        untracked &= ~(1u << dest);
        result_with(run, dest, result, x, y, f);
    }
    // A bitwise result that no source carries a half into, f its valid halves: its zero halves
    // (written later), with ORI's immediate as the low half where the source's is zero (now).
    PGXP_INLINE void bitwise_result(uint32_t dest, uint32_t result, int32_t x, uint16_t f) {
        if (x != 0) return halves(dest, result, x, 0, f);
        unwritten |= 1u << dest;
        untracked &= ~(1u << dest);
        zeros |= 1u << dest;
    }

    // Whether register r holding v (not a 16-bit value) has both halves valid and exact, no
    // other flag and no live scalar: what addi_shadow carries as it stands, and precise() refuses.
    PGXP_INLINE bool exact_source(uint32_t r, uint32_t v) const {
        if (r == 0 || short_value(v)) return false;
        if (pending(r)) return pending_exact(r);
        const PGXPValue& s = g.cpu[r];
        return s.generation == run.generation && s.flags == (PGXP_X_VALID | PGXP_Y_VALID) && s.value == v &&
               s.x == exact_x(v) && s.y == exact_y(v) && !live_in(run, g.cpu_s[r], v);
    }

    // Found bare in memory, a register is untracked from then on.
    PGXP_INLINE bool bare_reg(uint32_t r, uint32_t v) {
        if (pending(r)) return (pending_flags(r, v) & (PGXP_X_VALID | PGXP_Y_VALID)) == 0;
        if (!bare(run, r, v)) return false;
        untracked |= 1u << r;
        return true;
    }
    PGXP_INLINE bool no_value_reg(uint32_t r, uint32_t v) const {
        return pending(r) ? (pending_flags(r, v) & (PGXP_X_VALID | PGXP_Y_VALID)) != 3 : no_value(run, r, v);
    }
    PGXP_INLINE bool may_carry_reg(uint32_t r, uint32_t v, uint32_t res) const {
        if (!pending(r)) return may_carry(run, r, v, res);
        const uint16_t f = pending_flags(r, v);
        const uint32_t differ = (v ^ res) & 0x07FF07FFu;
        return ((f & PGXP_X_VALID) && (differ & 0xFFFF) == 0) || ((f & PGXP_Y_VALID) && (differ >> 16) == 0);
    }

    // A move of register r (copy_register): where r reads as a result with nothing precise, still
    // to be written (register 0 among them), so does the destination; false leaves it to alu_full.
    PGXP_INLINE bool moved(uint32_t r, uint32_t dest) {
        if ((((unwritten & untracked) >> r) & 1) == 0) return false;
        nothing(dest);
        return true;
    }

    // A bitwise result that register s alone (value v) may carry a half into, the other source p
    // carrying none: what alu_full writes, with s's shadow in memory and p's left as it stands.
    // false (s still to be written) leaves it to alu_full.
    PGXP_INLINE bool carried(uint32_t s, uint32_t v, uint32_t p, uint32_t dest, uint32_t result) {
        if (pending(s)) return false;
        carried_result(s, v, pending(p) ? 0 : p, dest, result);
        unwritten &= ~(1u << dest);
        untracked &= ~(1u << dest);
        return true;
    }

    // The cases of kind K (micro-op kind M) that alu_body<K> settles without a precise source, done
    // straight; false leaves the word to alu_full<K>.
    template <int K, uint8_t M>
    PGXP_INLINE bool quick(const interp::MicroOp& o, uint32_t dest, uint32_t result, uint32_t a, uint32_t b) {
        const uint32_t rs = o.s, rt = o.t;
        if constexpr (K == kAddi) {
            if (b == 0) return moved(rs, dest);
            if (!run.cpu_mode() || plain_source(rs) || bare_reg(rs, a)) {
                nothing(dest);
                return true;
            }
            if (!Exact || !exact_source(rs, a)) return false;
            // addi_shadow: the sum stays exact while the low half takes no carry or borrow.
            const int32_t low = int32_t(a & 0xFFFF) + int32_t(b);
            if (low < 0 || low > 0xFFFF) nothing(dest);
            else exact_result(dest);
            return true;
        } else if constexpr (K == kShift) {
            // The shift amount: the word's (below 32), or for SLLV, SRLV and SRAV rs's value's low bits.
            constexpr bool by_word = M == interp::kMicroSll || M == interp::kMicroSrl || M == interp::kMicroSra;
            const uint32_t n = by_word ? b : b & 31;
            if (n == 16 || (run.cpu_mode() && !plain_source(rt) && !no_value_reg(rt, a))) return false;
            nothing(dest);
            return true;
        } else if constexpr (K == kAddSub) {
            if (rt == 0 || (rs == 0 && M == interp::kMicroAddu)) return moved(rt == 0 ? rs : rt, dest);
            if (run.cpu_mode() && !((plain_source(rs) || bare_reg(rs, a)) && (plain_source(rt) || bare_reg(rt, b))))
                return false;
            nothing(dest);
            return true;
        } else if constexpr (K == kBitwise) {
            if (M == interp::kMicroOr && (rs == 0 || rt == 0)) return moved(rs == 0 ? rt : rs, dest);
            const bool from_s = !plain_source(rs) && may_carry_reg(rs, a, result);
            const bool from_t = !plain_source(rt) && may_carry_reg(rt, b, result);
            if (from_s != from_t) return from_s ? carried(rs, a, rt, dest, result) : carried(rt, b, rs, dest, result);
            if (from_s) return false;
            bitwise_result(dest, result, 0, zero_halves(result));
            return true;
        } else if constexpr (K == kBitwiseImm) {
            if (!plain_source(rs) && may_carry_reg(rs, a, result)) return false;
            uint16_t f = zero_halves(result);
            int32_t x = 0;
            if (M == interp::kMicroOri && (a & 0xFFFF) == 0 && !(f & PGXP_X_VALID)) {
                x = to_fixed(int32_t(b & 0xFFFF));
                f |= PGXP_X_VALID;
            }
            bitwise_result(dest, result, x, f);
            return true;
        } else if constexpr (K == kLui) {
            if (Exact) exact_result(dest);
            else halves(dest, result, 0, exact_y(result), PGXP_X_VALID | PGXP_Y_VALID);
            return true;
        } else if constexpr (K == kOtherR || K == kOtherI) {
            nothing(dest);
            return true;
        } else {
            return false;
        }
    }

    // A plain word's result into its destination, then the tracking of its kind K with the
    // operands the interpreter passes the ALU hook; the whole tracking reads its sources in memory.
    // The quick cases take the source registers from the micro-op o, read again after the result is
    // written (fewer values held across it), the whole tracking from the word w, read only then.
    template <int K, uint8_t M>
    PGXP_INLINE void tracked(uint32_t* regs, const uint32_t& w, const interp::MicroOp& o, uint32_t dest, uint32_t result,
                             uint32_t a, uint32_t b) {
        regs[dest] = result;
        if (quick<K, M>(o, dest, result, a, b)) return;
        settle(regs, rs_of(w));
        settle(regs, rt_of(w));
        unwritten &= ~(1u << dest);
        untracked &= ~(1u << dest);
        alu_full<K>(w, dest, result, a, b);
    }

    // A plain word of micro-op kind M run with the tracking psx_pgxp_alu does after it. A word
    // whose destination is r0 (kMicroNop) the hook leaves alone. The micro-op's destination and
    // immediate (a shift's amount) are read before anything is written.
    template <uint8_t M>
    PGXP_INLINE void word(uint32_t* regs, const uint32_t& w, const interp::MicroOp& o) {
        using namespace interp;
        const uint32_t d = o.d, sa = o.imm, imm = o.imm;
        const uint32_t a = regs[o.s], t = regs[o.t];
        if constexpr (M == kMicroSll) tracked<kShift, M>(regs, w, o, d, t << sa, t, sa);
        else if constexpr (M == kMicroSrl) tracked<kShift, M>(regs, w, o, d, t >> sa, t, sa);
        else if constexpr (M == kMicroSra) tracked<kShift, M>(regs, w, o, d, uint32_t(int32_t(t) >> sa), t, sa);
        else if constexpr (M == kMicroSllv) tracked<kShift, M>(regs, w, o, d, t << (a & 31), t, a);
        else if constexpr (M == kMicroSrlv) tracked<kShift, M>(regs, w, o, d, t >> (a & 31), t, a);
        else if constexpr (M == kMicroSrav) tracked<kShift, M>(regs, w, o, d, uint32_t(int32_t(t) >> (a & 31)), t, a);
        else if constexpr (M == kMicroAddu) tracked<kAddSub, M>(regs, w, o, d, a + t, a, t);
        else if constexpr (M == kMicroSubu) tracked<kAddSub, M>(regs, w, o, d, a - t, a, t);
        else if constexpr (M == kMicroAnd) tracked<kBitwise, M>(regs, w, o, d, a & t, a, t);
        else if constexpr (M == kMicroOr) tracked<kBitwise, M>(regs, w, o, d, a | t, a, t);
        else if constexpr (M == kMicroXor) tracked<kBitwise, M>(regs, w, o, d, a ^ t, a, t);
        else if constexpr (M == kMicroNor) tracked<kBitwise, M>(regs, w, o, d, ~(a | t), a, t);
        else if constexpr (M == kMicroSlt) tracked<kOtherR, M>(regs, w, o, d, int32_t(a) < int32_t(t) ? 1 : 0, 0, 0);
        else if constexpr (M == kMicroSltu) tracked<kOtherR, M>(regs, w, o, d, a < t ? 1 : 0, 0, 0);
        else if constexpr (M == kMicroAddiu) tracked<kAddi, M>(regs, w, o, d, a + imm, a, imm);
        else if constexpr (M == kMicroSlti) tracked<kOtherI, M>(regs, w, o, d, int32_t(a) < int32_t(imm) ? 1 : 0, a, imm);
        else if constexpr (M == kMicroSltiu) tracked<kOtherI, M>(regs, w, o, d, a < imm ? 1 : 0, a, imm);
        else if constexpr (M == kMicroAndi) tracked<kBitwiseImm, M>(regs, w, o, d, a & imm, a, imm);
        else if constexpr (M == kMicroOri) tracked<kBitwiseImm, M>(regs, w, o, d, a | imm, a, imm);
        else if constexpr (M == kMicroXori) tracked<kBitwiseImm, M>(regs, w, o, d, a ^ imm, a, imm);
        else if constexpr (M == kMicroLui) tracked<kLui, M>(regs, w, o, d, imm, a, imm >> 16);
    }

    // Plain words by a switch on their micro-op kind.
    PGXP_INLINE void words(uint32_t* regs, const uint32_t* ws, const interp::MicroOp* ops, uint32_t n) {
        for (uint32_t j = 0; j < n; ++j) one(regs, ws[j], ops[j]);
    }
    PGXP_INLINE void one(uint32_t* regs, const uint32_t& w, const interp::MicroOp& o) {
        using namespace interp;
        switch (o.kind) {
#define PGXP_PLAIN_CASE(M) \
    case M: word<M>(regs, w, o); break;
        PGXP_PLAIN_CASE(kMicroSll) PGXP_PLAIN_CASE(kMicroSrl) PGXP_PLAIN_CASE(kMicroSra)
        PGXP_PLAIN_CASE(kMicroSllv) PGXP_PLAIN_CASE(kMicroSrlv) PGXP_PLAIN_CASE(kMicroSrav)
        PGXP_PLAIN_CASE(kMicroAddu) PGXP_PLAIN_CASE(kMicroSubu) PGXP_PLAIN_CASE(kMicroAnd)
        PGXP_PLAIN_CASE(kMicroOr) PGXP_PLAIN_CASE(kMicroXor) PGXP_PLAIN_CASE(kMicroNor)
        PGXP_PLAIN_CASE(kMicroSlt) PGXP_PLAIN_CASE(kMicroSltu) PGXP_PLAIN_CASE(kMicroAddiu)
        PGXP_PLAIN_CASE(kMicroSlti) PGXP_PLAIN_CASE(kMicroSltiu) PGXP_PLAIN_CASE(kMicroAndi)
        PGXP_PLAIN_CASE(kMicroOri) PGXP_PLAIN_CASE(kMicroXori) PGXP_PLAIN_CASE(kMicroLui)
#undef PGXP_PLAIN_CASE
        case kMicroNop: break;
        default: __builtin_unreachable();
        }
    }
};

// A plain word of micro-op kind M with its tracking, for the plain-word table.
template <uint8_t M>
void plain_word(CPUState* cpu, uint32_t w, const interp::MicroOp& o) {
    if (!g.active) return interp::micro_run(cpu->r, o);
    Tracker<true> t;
    t.word<M>(cpu->r, w, o);
    t.settle(cpu->r, o.d);  // the one register the word may leave to be written
}

template <size_t... M>
constexpr std::array<InterpPgxpPlainWord, sizeof...(M)> plain_words(std::index_sequence<M...>) {
    return {plain_word<uint8_t(M)>...};
}
// The plain-word table, by micro-op kind.
constexpr auto kPlainWords = plain_words(std::make_index_sequence<interp::kMicroLui + 1>());

// A chain's plain words: the shadows of results without anything precise are written at finish (the
// chain's end), the last of each register's alone; a store's source is written before the store
// hook reads it (an SW reads it as still to be written). Nothing else reads the tracking before
// it. Accesses: the chain takes blocks that store (not those that load: it ends at their loads).
// Mode: the CPU mode (0 or 1), as the chain found it.
template <bool Accesses, int Mode>
struct ChainWords {
    static constexpr bool kPure = !Accesses, kLoads = false;
    Tracker<true, Mode> t;

    PGXP_INLINE void storing(const CPUState* cpu, uint32_t reg) { t.settle(cpu->r, reg); }
    // An SW with no checkpoint open looks its slot up inline; of a register still to be written,
    // it writes what store_whole writes from the shadow write() gives it, the register left so.
    PGXP_INLINE void stored(CPUState* cpu, uint32_t w, uint32_t address, uint32_t value) {
        const uint32_t rt = rt_of(w);
        if (op_of(w) != 0x2B || journal_depth != 0) {
            t.settle(cpu->r, rt);
            return psx_pgxp_store(cpu, w, address, value);
        }
        PGXPValue* m = placed_slot(address);
        if (m == nullptr) return;
        if (rt == 0 || !t.pending(rt)) return store_whole(rt, address, value, m);
        const bool exact = t.pending_exact(rt);
        const uint16_t f = t.pending_flags(rt, value);
        const int32_t x = exact ? exact_x(value) : 0, y = exact ? exact_y(value) : 0;
        m->x = x;
        m->y = y;
        m->z = 0;
        m->flags = f;
        m->value = value;
        m->generation = t.run.generation;
        std::memcpy(m->projection, g.cpu[rt].projection, sizeof m->projection);
        append_store(address, value, 0x2B, uint8_t(rt), true, f, f, x, y);
    }
    PGXP_INLINE void run(CPUState* cpu, const interp::Block* b, uint32_t k, uint32_t n) {
        t.words(cpu->r, b->word + k, b->op + k, n);
    }
    PGXP_INLINE void finish(const CPUState* cpu) { t.write_back(cpu->r); }
};

// The same while the tracking is off: the words alone, the blocks taken as with it on.
template <bool Accesses>
struct ChainUntracked : interp::ChainPlainWords {
    static constexpr bool kPure = !Accesses, kLoads = false;
};

// A chain's runner: tracking or not, in CPU mode or not, as they stand at its start (nothing in a chain
// changes them).
template <bool CachedOnly, bool Accesses>
interp::ChainEnd chain_runner(CPUState* cpu, const interp::Block* b, uint32_t left, interp::ChainBounds bounds,
                              uint64_t count) {
    if (!g.active) return interp::block_chain_blocks<CachedOnly, ChainUntracked<Accesses>>(cpu, b, left, bounds, count);
    if (g.cpu_mode) return interp::block_chain_blocks<CachedOnly, ChainWords<Accesses, 1>>(cpu, b, left, bounds, count);
    return interp::block_chain_blocks<CachedOnly, ChainWords<Accesses, 0>>(cpu, b, left, bounds, count);
}

}  // namespace

void pgxp_cpu_hooks_install(int on) {
    interp_set_pgxp_hooks(on ? &pgxp_hooks_table : nullptr);
    if (!on) return;
    interp_set_pgxp_plain_words(kPlainWords.data());
    static constexpr InterpPgxpChain kChains[2][2] = {{chain_runner<false, false>, chain_runner<false, true>},
                                                      {chain_runner<true, false>, chain_runner<true, true>}};
    interp_set_pgxp_chains(kChains);
}

using AluHandler = void (*)(uint32_t w, uint32_t result, uint32_t a, uint32_t b);

// The handlers by primary opcode (0: by funct, below) and by funct.
constexpr auto kAluByOp = [] {
    std::array<AluHandler, 64> t{};
    for (AluHandler& h : t) h = alu_of_kind<kOtherI>;
    t[0x08] = t[0x09] = alu_of_kind<kAddi>;
    t[0x0C] = t[0x0D] = t[0x0E] = alu_of_kind<kBitwiseImm>;
    t[0x0F] = alu_of_kind<kLui>;
    return t;
}();
constexpr auto kAluByFn = [] {
    std::array<AluHandler, 64> t{};
    for (AluHandler& h : t) h = alu_of_kind<kOtherR>;
    t[0x00] = t[0x02] = t[0x03] = t[0x04] = t[0x06] = t[0x07] = alu_of_kind<kShift>;
    t[0x10] = t[0x12] = alu_of_kind<kMoveFrom>;
    t[0x11] = t[0x13] = alu_of_kind<kMoveTo>;
    t[0x20] = t[0x21] = t[0x22] = t[0x23] = alu_of_kind<kAddSub>;
    t[0x24] = t[0x25] = t[0x26] = t[0x27] = alu_of_kind<kBitwise>;
    return t;
}();

extern "C" void psx_pgxp_alu(CPUState*, uint32_t w, uint32_t result, uint32_t a, uint32_t b) {
    if (!g.active) return;
    const uint32_t op = op_of(w);
    return (op == 0 ? kAluByFn[fn_of(w)] : kAluByOp[op])(w, result, a, b);
}

extern "C" void psx_pgxp_muldiv(CPUState*, uint32_t w, uint32_t hi, uint32_t lo, uint32_t rs_value, uint32_t rt_value) {
    if (!g.active) return;
    plain(g.cpu[32], hi);
    plain(g.cpu[33], lo);
    kill(g.cpu_s[32]);
    kill(g.cpu_s[33]);
    const bool is_signed = (w & 1) == 0;
    if (!g.cpu_mode || !(is_signed || (int32_t(rs_value) >= 0 && int32_t(rt_value) >= 0))) return;
    double pa = 0, pb = 0;
    const bool ok_a = precise(rs_of(w), rs_value, &pa);
    const bool ok_b = precise(rt_of(w), rt_value, &pb);
    if (!ok_a && !ok_b) return;
    const uint32_t fn = fn_of(w);
    if (fn == 0x1A || fn == 0x1B) {
        if (rt_value != 0 && pb != 0.0 && !(rs_value == 0x80000000u && rt_value == 0xFFFFFFFFu))
            set_scalar(g.cpu_s[33], pa / pb, lo);
        return;
    }
    const int64_t product = is_signed ? int64_t(int32_t(rs_value)) * int32_t(rt_value)
                                      : int64_t(uint64_t(rs_value) * uint64_t(rt_value));
    if (product == int64_t(int32_t(lo))) set_scalar(g.cpu_s[33], pa * pb, lo);
}

extern "C" void psx_pgxp_cop2(CPUState*, uint32_t w, uint32_t value, uint32_t address) {
    if (!g.active) return;
    const uint32_t op = op_of(w), rt = rt_of(w), rd = rd_of(w);
    if (op == 0x32) {
        if (PGXPValue* m = journaled(address)) copy(g.gte_data[rt], *m, value);
        else plain(g.gte_data[rt], value);
        kill(g.gte_data_s[rt]);
        return mirror_sxy(rt);
    }
    if (op == 0x3A) {
        PGXPValue* m = journaled(address);
        if (!m) return;
        const int src_live = live(g.gte_data[rt]);
        const uint16_t src_flags = g.gte_data[rt].flags;
        copy(*m, g.gte_data[rt], value);
        return note_store(address, value, 0x3A, uint8_t(rt), src_live, src_flags, m);
    }
    if (op != 0x12) return;
    switch (rs_of(w)) {
    case 0:
        if (rt == 0) return;
        copy(g.cpu[rt], g.gte_data[rd], value);
        if (g.cpu_mode && live(g.gte_data_s[rd], value)) g.cpu_s[rt] = g.gte_data_s[rd];
        else kill(g.cpu_s[rt]);
        return;
    case 2:
        if (rt == 0) return;
        if (g.cpu_mode) {
            copy(g.cpu[rt], g.gte_ctrl[rd], value);
            if (live(g.gte_ctrl_s[rd], value)) g.cpu_s[rt] = g.gte_ctrl_s[rd];
            else kill(g.cpu_s[rt]);
        } else {
            plain(g.cpu[rt], value);
            kill(g.cpu_s[rt]);
        }
        return;
    case 4: {
        if (rt != 0) copy(g.gte_data[rd], g.cpu[rt], value);
        else plain(g.gte_data[rd], value);
        kill(g.gte_data_s[rd]);
        const int32_t v = int32_t(value);
        if (rd >= 8 && rd <= 15 && rt != 0 && g.cpu_mode && live(g.cpu_s[rt], value) && v >= -32768 && v <= 32767)
            set_scalar(g.gte_data_s[rd], g.cpu_s[rt].precise, value);
        return mirror_sxy(rd);
    }
    case 6:
        if (g.cpu_mode && rt != 0) {
            copy(g.gte_ctrl[rd], g.cpu[rt], value);
            if (live(g.cpu_s[rt], value)) g.gte_ctrl_s[rd] = g.cpu_s[rt];
            else kill(g.gte_ctrl_s[rd]);
        } else {
            plain(g.gte_ctrl[rd], value);
            kill(g.gte_ctrl_s[rd]);
        }
        return;
    default: return;
    }
}
