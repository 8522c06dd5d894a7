// Poll skip: the pass of a loop that loads a root counter's count, read word by word over a range of
// counts, and the branches it takes for every count in the range.
#include <cstdint>

#include "runtime/clock/poll_skip.h"
#include "runtime/interpreter/interp_fetch.h"

namespace {
// A register's value in a pass: every value it may hold lies in [lo, hi] (lo == hi: it is known);
// `unknown` when nothing is known of it (written by the loop before this pass, or by a word the
// reading cannot follow).
struct Value {
    bool unknown;
    uint32_t lo, hi;
};

constexpr Value kUnknown = {true, 0, 0};
constexpr uint32_t kSignBit = 0x80000000u;

Value known(uint32_t v) { return {false, v, v}; }
bool is_known(Value x) { return !x.unknown && x.lo == x.hi; }

// x + c for every value of x; unknown when the range would wrap past 2^32.
Value add(Value x, uint32_t c) {
    if (x.unknown) return kUnknown;
    const uint64_t lo = uint64_t(x.lo) + c, hi = uint64_t(x.hi) + c;
    if ((lo >> 32) != (hi >> 32)) return kUnknown;
    return {false, uint32_t(lo), uint32_t(hi)};
}

// 0 - x for every value of x.
Value negate(Value x) {
    if (x.unknown || (x.lo == 0 && x.hi != 0)) return kUnknown;
    return {false, 0u - x.hi, 0u - x.lo};
}

// x & mask for a mask of low bits (2^m - 1), while the range stays within one block of 2^m.
Value low_bits(Value x, uint32_t mask) {
    if (is_known(x)) return known(x.lo & mask);
    if (x.unknown || (mask & (mask + 1)) != 0 || (x.lo & ~mask) != (x.hi & ~mask)) return kUnknown;
    return {false, x.lo & mask, x.hi & mask};
}

// Whether x < y for every pair of values (1), for none (0), or it depends (-1); a signed comparison
// orders the values with their sign bits flipped, which keeps a range whole unless it holds both
// 0x7FFFFFFF and 0x80000000.
int less(Value x, Value y, bool is_signed) {
    if (x.unknown || y.unknown) return -1;
    if (is_signed) {
        if ((x.lo < kSignBit && x.hi >= kSignBit) || (y.lo < kSignBit && y.hi >= kSignBit)) return -1;
        x = {false, x.lo ^ kSignBit, x.hi ^ kSignBit};
        y = {false, y.lo ^ kSignBit, y.hi ^ kSignBit};
    }
    if (x.hi < y.lo) return 1;
    if (x.lo >= y.hi) return 0;
    return -1;
}

// Whether x == y for every pair of values (1), for none (0), or it depends (-1).
int equal(Value x, Value y) {
    if (x.unknown || y.unknown) return -1;
    if (is_known(x) && is_known(y)) return x.lo == y.lo ? 1 : 0;
    return x.hi < y.lo || y.hi < x.lo ? 0 : -1;
}

Value from_flag(int flag) { return flag < 0 ? kUnknown : known(uint32_t(flag)); }

// Two known values through the word's operation, or a range through the additions, the
// subtractions, the moves and the comparisons the reading follows.
Value special(uint32_t fn, uint32_t sa, Value s, Value t) {
    const bool both = is_known(s) && is_known(t);
    switch (fn) {
    case 0x00: return is_known(t) ? known(t.lo << sa) : sa == 0 ? t : kUnknown;
    case 0x02: return is_known(t) ? known(t.lo >> sa) : sa == 0 ? t : kUnknown;
    case 0x03: return is_known(t) ? known(uint32_t(int32_t(t.lo) >> sa)) : sa == 0 ? t : kUnknown;
    case 0x21:
        if (is_known(t)) return add(s, t.lo);
        return is_known(s) ? add(t, s.lo) : kUnknown;
    case 0x23:
        if (is_known(t)) return add(s, 0u - t.lo);
        return is_known(s) ? add(negate(t), s.lo) : kUnknown;
    case 0x24: return both ? known(s.lo & t.lo) : kUnknown;
    case 0x25:
    case 0x26:
        if (both) return known(fn == 0x25 ? s.lo | t.lo : s.lo ^ t.lo);
        if (is_known(t) && t.lo == 0) return s;
        return is_known(s) && s.lo == 0 ? t : kUnknown;
    case 0x27: return both ? known(~(s.lo | t.lo)) : kUnknown;
    case 0x2A: return from_flag(less(s, t, true));
    case 0x2B: return from_flag(less(s, t, false));
    default: return kUnknown;
    }
}

bool special_supported(uint32_t fn) {
    return fn == 0x00 || fn == 0x02 || fn == 0x03 || fn == 0x21 || fn == 0x23 || (fn >= 0x24 && fn <= 0x27) ||
           fn == 0x2A || fn == 0x2B;
}

// The conditional branches that link nothing: 1 taken for every value, 0 for none, -1 it depends;
// -2 for a word that is no such branch.
int branch_taken(uint32_t w, Value s, Value t) {
    const uint32_t op = w >> 26, rt = (w >> 16) & 31;
    const Value zero = known(0);
    int flag;
    switch (op) {
    case 0x04: return equal(s, t);
    case 0x05: flag = equal(s, t); return flag < 0 ? -1 : 1 - flag;
    case 0x06:
        if (rt != 0) return -2;
        flag = less(zero, s, true);
        return flag < 0 ? -1 : 1 - flag;
    case 0x07: return rt == 0 ? less(zero, s, true) : -2;
    case 0x01:
        if (rt > 1) return -2;
        flag = less(s, zero, true);
        return flag < 0 || rt == 0 ? flag : 1 - flag;
    default: return -2;
    }
}

bool is_branch(uint32_t w) {
    const uint32_t op = w >> 26, rt = (w >> 16) & 31;
    return op == 0x04 || op == 0x05 || ((op == 0x06 || op == 0x07) && rt == 0) || (op == 0x01 && rt <= 1);
}

// The registers a word writes (0: none) and whether it is one the reading follows at all: ALU
// words, the loads of a halfword or word, and the branches above.
bool word_writes(uint32_t w, uint32_t* reg) {
    const uint32_t op = w >> 26;
    *reg = 0;
    if (op == 0) {
        *reg = (w >> 11) & 31;
        return special_supported(w & 63);
    }
    if (op == 0x09 || (op >= 0x0A && op <= 0x0F) || op == 0x21 || op == 0x23 || op == 0x25) {
        *reg = (w >> 16) & 31;
        return true;
    }
    return is_branch(w);
}

bool reads(uint32_t w, uint32_t reg) {
    if (reg == 0) return false;
    const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31;
    if (op == 0) return rt == reg || (rs == reg && (w & 63) > 0x03);
    if (op == 0x0F) return false;
    return rs == reg || ((op == 0x04 || op == 0x05) && rt == reg);
}
}  // namespace

namespace poll_skip {

uint32_t loop_words(uint32_t pc) {
    for (uint32_t k = 0; k < kMaxLoopWords; ++k) {
        const uint32_t w = interp::fetch(pc + 4 * k);
        if (is_branch(w) && pc + 4 * k + 4 + uint32_t(int32_t(int16_t(w & 0xFFFF)) * 4) == pc) return k + 2;
    }
    return 0;
}

bool count_pass(uint32_t pc, uint32_t words, uint32_t address, const uint32_t* regs, uint32_t lo, uint32_t hi,
                uint32_t* out, uint32_t* loaded) {
    Value r[32];
    for (int i = 0; i < 32; ++i) r[i] = known(regs[i]);
    // What the loop writes comes from the pass before: it must be written again before it is read.
    // The count's load is the loop's only load, and the word after it leaves the loaded register
    // alone (the load's delay does not come into the reading).
    uint32_t load_at = words;
    for (uint32_t k = 0; k < words; ++k) {
        const uint32_t w = interp::fetch(pc + 4 * k), op = w >> 26;
        uint32_t reg;
        if (!word_writes(w, &reg)) return false;
        if (reg != 0) r[reg] = kUnknown;
        if (op == 0x21 || op == 0x23 || op == 0x25) {
            if (load_at != words || k + 1 >= words) return false;
            load_at = k;
        }
    }
    if (load_at == words) return false;
    const uint32_t load_rt = (interp::fetch(pc + 4 * load_at) >> 16) & 31, after = interp::fetch(pc + 4 * load_at + 4);
    uint32_t after_writes;
    word_writes(after, &after_writes);
    if (reads(after, load_rt) || after_writes == load_rt) return false;

    for (uint32_t k = 0; k < words; ++k) {
        const uint32_t w = interp::fetch(pc + 4 * k), op = w >> 26;
        const uint32_t rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31, sa = (w >> 6) & 31;
        const uint32_t imm = w & 0xFFFF, simm = uint32_t(int32_t(int16_t(imm)));
        const Value s = r[rs], t = r[rt];
        if (reads(w, rs) && s.unknown) return false;
        if (reads(w, rt) && t.unknown) return false;
        if (is_branch(w)) {
            // The branch back is taken, every other one falls through.
            if (branch_taken(w, s, t) != (k + 2 == words ? 1 : 0)) return false;
            continue;
        }
        Value v;
        uint32_t dest = rt;
        switch (op) {
        case 0x00:
            v = special(w & 63, sa, s, t);
            dest = rd;
            break;
        case 0x09: v = add(s, simm); break;
        case 0x0A: v = from_flag(less(s, known(simm), true)); break;
        case 0x0B: v = from_flag(less(s, known(simm), false)); break;
        case 0x0C: v = low_bits(s, imm); break;
        case 0x0D:
        case 0x0E:
            v = is_known(s) ? known(op == 0x0D ? s.lo | imm : s.lo ^ imm) : imm == 0 ? s : kUnknown;
            break;
        case 0x0F: v = known(imm << 16); break;
        default: {
            // The count's load: a halfword load extends its sign, which a range keeps only on one side.
            if (!is_known(s) || s.lo + simm != address) return false;
            if (op != 0x21 || hi < 0x8000u) {
                v = {false, lo, hi};
            } else if (lo >= 0x8000u) {
                v = {false, lo | 0xFFFF0000u, hi | 0xFFFF0000u};
            } else {
                v = kUnknown;
            }
            *loaded = v.lo;
            break;
        }
        }
        if (dest != 0) r[dest] = v;
    }
    for (int i = 0; i < 32; ++i) {
        if (r[i].unknown && lo == hi) return false;
        out[i] = r[i].lo;
    }
    return true;
}

}  // namespace poll_skip
