// Instruction fields, the destination register and the register roles used by cycle charging.
#pragma once

#include <cstdint>

namespace interp {

inline uint32_t op_of(uint32_t w) { return w >> 26; }
inline uint32_t rs_of(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t rt_of(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t rd_of(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t sa_of(uint32_t w) { return (w >> 6) & 31; }
inline uint32_t fn_of(uint32_t w) { return w & 63; }
inline uint32_t simm_of(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFF))); }
inline uint32_t uimm_of(uint32_t w) { return w & 0xFFFF; }

// Role bits: 1 rs, 2 rt, 4 rd, 8 r31.
enum : uint8_t { kRoleRs = 1, kRoleRt = 2, kRoleRd = 4, kRoleRa = 8 };

constexpr uint8_t kPrimaryRoles[64] = {
    0, kRoleRs, 0, kRoleRa, kRoleRs | kRoleRt, kRoleRs | kRoleRt, kRoleRs, kRoleRs,  // 0..7
    3, 3, 3, 3, 3, 3, 3, kRoleRt,                                                     // 8..15
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                   // 16..31
    kRoleRs, kRoleRs, kRoleRs, kRoleRs, kRoleRs, kRoleRs, kRoleRs, 0,                 // 32..39
    3, 3, 3, 3, 0, 0, 3, 0,                                                           // 40..47
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                   // 48..63
};

constexpr uint8_t kSpecialRoles[64] = {
    6, 0, 6, 6, 7, 0, 7, 7,  // SLL, SRL, SRA; SLLV, SRLV, SRAV
    5, 5, 0, 0, 0, 0, 0, 0,  // JR, JALR
    4, 1, 4, 1, 0, 0, 0, 0,  // MFHI, MTHI, MFLO, MTLO
    3, 3, 3, 3, 0, 0, 0, 0,  // MULT, MULTU, DIV, DIVU
    7, 7, 7, 7, 7, 7, 7, 7,  // ADD .. NOR
    0, 0, 7, 7, 0, 0, 0, 0,  // SLT, SLTU
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// How an instruction names the register it writes with its own result (not a delayed load).
enum : uint8_t { kDestNone = 0, kDestRd = 1, kDestRt = 2, kDestRa = 3 };
// kTimedLoad: charged by its timed load, not the cycle step (LWC2's read leaves the issue cycle
// and the pending load to the step); kGprLoad: LB..LWR; kCopMove: a
// COP0 or COP2 word whose move may be a delayed load; kMayTrap: ADD, ADDI, SUB or JALR; kWsHook: a
// kind the widescreen hooks may replace at a site.
enum : uint8_t { kTimedLoad = 1, kGprLoad = 2, kCopMove = 4, kMayTrap = 8, kWsHook = 16 };

struct alignas(4) OpInfo {  // aligned so a table entry loads as one word
    uint8_t roles;
    uint8_t dest;
    uint8_t flags;
};

constexpr OpInfo primary_info(uint32_t op) {
    OpInfo info{kPrimaryRoles[op], kDestNone, 0};
    if (op == 3) info.dest = kDestRa;
    if (op >= 8 && op <= 15) info.dest = kDestRt;
    if (op >= 32 && op <= 38) info.flags = kTimedLoad | kGprLoad;
    if (op == 16 || op == 18) info.flags = kCopMove;
    if (op == 8) info.flags = kMayTrap;
    if (op == 1 || (op >= 4 && op <= 11) || op == 13 || op == 15 || op == 33 || op == 35 || op == 37 || op == 41)
        info.flags |= kWsHook;
    return info;
}

constexpr OpInfo special_info(uint32_t fn) {
    OpInfo info{kSpecialRoles[fn], kDestNone, 0};
    switch (fn) {
    case 0: case 2: case 3: case 4: case 6: case 7: case 9: case 16: case 18:
    case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 42: case 43:
        info.dest = kDestRd;
        break;
    default:
        break;
    }
    if (fn == 9 || fn == 32 || fn == 34) info.flags = kMayTrap;
    if ((fn >= 33 && fn <= 37) || fn == 42 || fn == 43) info.flags |= kWsHook;
    return info;
}

template <OpInfo (*Make)(uint32_t)>
struct OpInfoTable {
    OpInfo entry[64];
    constexpr OpInfoTable() : entry{} {
        for (uint32_t i = 0; i < 64; ++i) entry[i] = Make(i);
    }
};
inline constexpr OpInfoTable<primary_info> kPrimaryInfo{};
inline constexpr OpInfoTable<special_info> kSpecialInfo{};

inline OpInfo info_of(uint32_t w) {
    const uint32_t op = op_of(w);
    OpInfo info = op == 0 ? kSpecialInfo.entry[fn_of(w)] : kPrimaryInfo.entry[op];
    // BLTZAL and BGEZAL link r31.
    if (op == 1 && (rt_of(w) & 0x1E) == 16) {
        info.roles |= kRoleRa;
        info.dest = kDestRa;
    }
    return info;
}

// The register the word writes with its own result, or 32.
inline uint32_t dest_of(OpInfo info, uint32_t w) {
    switch (info.dest) {
    case kDestRd: return rd_of(w);
    case kDestRt: return rt_of(w);
    case kDestRa: return 31;
    default: return 32;
    }
}

// What the context step needs of a word, decided once per word: its info, the register it
// writes with its own result (32: none) and whether its result reaches rt one instruction late:
// never, always (loads) or as the coprocessor move decides at run time.
enum : uint8_t { kDelayNever = 0, kDelayAlways = 1, kDelayByCop = 2 };

// The executor's switch index: the primary opcode, or kSpecial + the function of a SPECIAL word.
constexpr uint32_t kSpecial = 64;
inline uint32_t kind_of(uint32_t w) { return op_of(w) == 0 ? kSpecial + fn_of(w) : op_of(w); }

struct Decoded {
    uint32_t word;
    OpInfo info;
    uint8_t dest;
    uint8_t delay;
    uint8_t kind;
};

inline Decoded decode(uint32_t w) {
    const OpInfo info = info_of(w);
    uint8_t delay = kDelayNever;
    if (rt_of(w) != 0) {
        if (info.flags & kGprLoad) delay = kDelayAlways;
        else if (info.flags & kCopMove) delay = kDelayByCop;
    }
    return Decoded{w, info, uint8_t(dest_of(info, w)), delay, uint8_t(kind_of(w))};
}

// Branches and jumps: REGIMM, J, JAL, BEQ, BNE, BLEZ, BGTZ, JR, JALR.
inline bool is_control_transfer(uint32_t w) {
    const uint32_t op = op_of(w);
    if (op >= 1 && op <= 7) return true;
    return op == 0 && (fn_of(w) == 8 || fn_of(w) == 9);
}

}  // namespace interp
