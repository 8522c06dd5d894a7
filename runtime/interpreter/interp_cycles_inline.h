// The per-instruction cycle step, inline for the interpreter's hot path.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/clock.h"
#include "runtime/clock_scale.h"
#include "runtime/cpu_state.h"
#include "runtime/interpreter/interp_cycles.h"
#include "runtime/interpreter/interp_decode.h"
#include "runtime/lockstep.h"

namespace interp {

constexpr uint32_t kUnscaled = 0x10000;
constexpr uint32_t kNoReg = 32;

// Folds the batch and n into the count and services the devices when due.
inline void cyc_fold_in(uint32_t n) {
    psx_cycle_count += uint64_t(g_psx_cyc_batch) + n;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    if (!psx_in_device_service && (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle))
        psx_devices_service_to_now();
}

// The issue cycle of an instruction that no earlier load's latency covers.
inline void cyc_charge_issue(void) {
    if (g_psx_gcs_recip_q16 != kUnscaled) {
        psx_cpu_charge(1);
    } else if (g_event_step_conservative) {
        psx_advance_cycles_slow(1);
    } else if (g_psx_cycle_fast_limit != 0 && psx_cycle_count + 1 <= g_psx_cycle_fast_limit) {
        ++psx_cycle_count;
    } else {
        cyc_fold_in(1);
    }
}

// Reading or writing a register ends the overlap with its load (r0 excepted).
inline void cyc_clear_overlaps(CPUState* cpu, uint32_t reg_mask) {
    reg_mask &= ~1u;
    while (reg_mask) {
        cpu->read_absorb[__builtin_ctz(reg_mask)] = 0;
        reg_mask &= reg_mask - 1;
    }
}

// Moves the pending timed load into its countdown; dropped when `written_reg` overwrites it.
inline void cyc_place_pending(CPUState* cpu, uint32_t written_reg) {
    const uint32_t reg = cpu->ld_which;
    if (reg >= kNoReg) return;
    if (written_reg == reg) {
        cpu->read_absorb[0] = uint8_t(cpu->ld_absorb);
        cpu->read_fudge = 0;
    } else {
        cpu->read_absorb[reg] = uint8_t(cpu->ld_absorb);
        cpu->read_fudge = uint8_t(reg);
        cpu->read_absorb_which |= uint8_t(reg & 31);
    }
    cpu->ld_which = kNoReg;
}

inline void cyc_issue(CPUState* cpu) {
    uint8_t& credit = cpu->read_absorb[cpu->read_absorb_which];
    if (credit)
        --credit;
    else if (!g_ls_replay_active)
        cyc_charge_issue();
}

inline void cyc_step(CPUState* cpu, uint32_t reg_mask, uint32_t written_reg) {
    cyc_issue(cpu);
    cyc_clear_overlaps(cpu, reg_mask);
    cyc_place_pending(cpu, written_reg);
}

// cyc_step for an instruction word with the given roles: the overlaps of the registers they
// name end. Clearing r0's countdown is redirected to the no-register slot, which no instruction
// consumes.
inline void cyc_step_word(CPUState* cpu, uint32_t w, uint32_t roles, uint32_t written_reg) {
    // No countdown running and no load pending: only the issue cycle remains to charge.
    uint64_t lanes[4];
    std::memcpy(lanes, cpu->read_absorb, sizeof lanes);
    if ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) == 0 && cpu->ld_which >= kNoReg) {
        if (!g_ls_replay_active) cyc_charge_issue();
        return;
    }
    cyc_issue(cpu);
    uint8_t* countdown = cpu->read_absorb;
    if (roles & kRoleRs) countdown[rs_of(w) ? rs_of(w) : kNoReg] = 0;
    if (roles & kRoleRt) countdown[rt_of(w) ? rt_of(w) : kNoReg] = 0;
    if (roles & kRoleRd) countdown[rd_of(w) ? rd_of(w) : kNoReg] = 0;
    if (roles & kRoleRa) countdown[31] = 0;
    cyc_place_pending(cpu, written_reg);
}

}  // namespace interp
