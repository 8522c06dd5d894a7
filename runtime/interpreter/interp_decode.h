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

// The general register an instruction writes with its own result (not a delayed load), or 32.
inline uint32_t dest_reg_of(uint32_t w) {
    switch (op_of(w)) {
    case 0:
        switch (fn_of(w)) {
        case 0: case 2: case 3: case 4: case 6: case 7: case 9: case 16: case 18:
        case 32: case 33: case 34: case 35: case 36: case 37: case 38: case 39: case 42: case 43:
            return rd_of(w);
        default:
            return 32;
        }
    case 1:
        return (rt_of(w) == 16 || rt_of(w) == 17) ? 31 : 32;
    case 3:
        return 31;
    case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
        return rt_of(w);
    default:
        return 32;
    }
}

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

// The set of registers (bit n = register n) that the instruction's roles name.
inline uint32_t reg_mask_of(uint32_t w) {
    const uint32_t op = op_of(w);
    uint32_t roles = op == 0 ? kSpecialRoles[fn_of(w)] : kPrimaryRoles[op];
    if (op == 1 && (rt_of(w) == 16 || rt_of(w) == 17)) roles |= kRoleRa;
    uint32_t mask = 0;
    if (roles & kRoleRs) mask |= 1u << rs_of(w);
    if (roles & kRoleRt) mask |= 1u << rt_of(w);
    if (roles & kRoleRd) mask |= 1u << rd_of(w);
    if (roles & kRoleRa) mask |= 1u << 31;
    return mask;
}

// Branches and jumps: REGIMM, J, JAL, BEQ, BNE, BLEZ, BGTZ, JR, JALR.
inline bool is_control_transfer(uint32_t w) {
    const uint32_t op = op_of(w);
    if (op >= 1 && op <= 7) return true;
    return op == 0 && (fn_of(w) == 8 || fn_of(w) == 9);
}

}  // namespace interp
