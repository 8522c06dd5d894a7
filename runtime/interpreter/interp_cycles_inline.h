// The per-instruction cycle step, inline for the interpreter's hot path.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/cpu_state.h"
#include "runtime/interpreter/interp_decode.h"
#include "runtime/trace/lockstep.h"

namespace interp {

constexpr uint32_t kUnscaled = 0x10000;
constexpr uint32_t kNoReg = 32;

// Whether time runs unscaled with no special mode, outside a service pass and without replay: the
// plain case of the issue charge, apart from an open batch.
__attribute__((always_inline)) inline bool cyc_time_plain(void) {
    return ((g_psx_gcs_recip_q16 ^ kUnscaled) | uint32_t(g_event_step_conservative) | uint32_t(g_ls_replay_active) |
            psx_in_device_service | uint32_t(g_psx_cycle_fast_limit != 0)) == 0;
}

// The issue cycle of an instruction that no earlier load's latency covers.
__attribute__((always_inline)) inline void cyc_charge_issue(void) {
    // The common case first: plain, unbatched time. A service is due when the count reaches the
    // deadline (a deadline of 0 is always reached).
    if (__builtin_expect(cyc_time_plain() && (g_psx_cyc_batch | g_psx_cyc_batch_limit) == 0, 1)) {
        if (++psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
        return;
    }
    if (__builtin_expect(g_psx_gcs_recip_q16 != kUnscaled, 0)) {
        psx_cpu_charge(1);
    } else if (__builtin_expect(g_event_step_conservative != 0, 0)) {
        psx_advance_cycles_slow(1);
    } else if (g_psx_cycle_fast_limit != 0 && psx_cycle_count + 1 <= g_psx_cycle_fast_limit) {
        ++psx_cycle_count;
    } else if (__builtin_expect((g_psx_cyc_batch | g_psx_cyc_batch_limit | uint32_t(g_ls_replay_active)) == 0, 1)) {
        // No batch to fold in and no replay: the charge of one cycle, inline.
        ++psx_cycle_count;
        if (psx_in_device_service == 0 && (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle))
            psx_devices_service_to_now();
    } else {
        clock_inline::advance(1);
    }
}

// The fetch of an uncached word as the instruction-cache model charges it (psx_icache_fetch_miss
// for a word above KSEG0 whose tag does not match): the load in flight ends, then the read costs
// `cycles`.
constexpr uint32_t kCachedEnd = 0x9FFFFFFFu;
constexpr int32_t kUncachedFetchCycles = 4;
__attribute__((always_inline)) inline void uncached_fetch(CPUState* cpu, uint32_t cycles) {
    const uint32_t which = cpu->read_absorb_which;
    cpu->read_absorb[which > 32 ? 32 : which] = 0;
    cpu->read_absorb_which = 0;
    clock_inline::advance(cycles);
}

// Reading or writing a register ends the overlap with its load (r0 excepted).
inline void cyc_clear_overlaps(CPUState* cpu, uint32_t reg_mask) {
    reg_mask &= ~1u;
    while (reg_mask) {
        cpu->read_absorb[__builtin_ctz(reg_mask)] = 0;
        reg_mask &= reg_mask - 1;
    }
}

// Nothing pending: the no-register slot takes the stale latency and the last-load register
// becomes 32, which tells the next timed read that no load was in flight.
inline void cyc_place_none(CPUState* cpu) {
    cpu->read_absorb[kNoReg] = uint8_t(cpu->ld_absorb);
    cpu->read_fudge = uint8_t(kNoReg);
}

// Moves the pending timed load into its countdown; dropped when `written_reg` overwrites it.
inline void cyc_place_pending(CPUState* cpu, uint32_t written_reg) {
    const uint32_t reg = cpu->ld_which;
    if (reg >= kNoReg) {
        cyc_place_none(cpu);
        return;
    }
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

// cyc_charge_issue where the caller has settled cyc_time_plain: a batch a load opened is folded in.
__attribute__((always_inline)) inline void cyc_charge_issue_plain(void) {
    if (__builtin_expect((g_psx_cyc_batch | g_psx_cyc_batch_limit) != 0, 0)) {
        clock_inline::advance(1);
        return;
    }
    if (++psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
}

// Plain: the cycle mode is settled as cyc_charge_issue_plain says.
template <bool Plain = false>
inline void cyc_issue(CPUState* cpu) {
    uint8_t& credit = cpu->read_absorb[cpu->read_absorb_which];
    if (credit)
        --credit;
    else if (Plain)
        cyc_charge_issue_plain();
    else if (!g_ls_replay_active)
        cyc_charge_issue();
}

inline void cyc_step(CPUState* cpu, uint32_t reg_mask, uint32_t written_reg) {
    cyc_issue(cpu);
    cyc_clear_overlaps(cpu, reg_mask);
    cyc_place_pending(cpu, written_reg);
}

// Whether every register's load countdown is zero.
inline bool no_countdown_running(const CPUState* cpu) {
#if defined(__SSE2__)
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cpu->read_absorb));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cpu->read_absorb + 16));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(low, high), _mm_setzero_si128())) == 0xFFFF;
#else
    uint64_t lanes[4];
    std::memcpy(lanes, cpu->read_absorb, sizeof lanes);
    return (lanes[0] | lanes[1] | lanes[2] | lanes[3]) == 0;
#endif
}

// cyc_step for an instruction word with the given roles: the overlaps of the registers they
// name end. Clearing r0's countdown is redirected to the no-register slot, which no instruction
// consumes.
template <bool Plain = false>
__attribute__((always_inline)) inline void cyc_step_word(CPUState* cpu, uint32_t w, uint32_t roles, uint32_t written_reg) {
    // No countdown running and no load pending: only the issue cycle remains to charge.
    if (no_countdown_running(cpu) && cpu->ld_which >= kNoReg) {
        if (Plain)
            cyc_charge_issue_plain();
        else if (!g_ls_replay_active)
            cyc_charge_issue();
        cyc_place_none(cpu);
        return;
    }
    cyc_issue<Plain>(cpu);
    uint8_t* countdown = cpu->read_absorb;
    if (roles & kRoleRs) countdown[rs_of(w) ? rs_of(w) : kNoReg] = 0;
    if (roles & kRoleRt) countdown[rt_of(w) ? rt_of(w) : kNoReg] = 0;
    if (roles & kRoleRd) countdown[rd_of(w) ? rd_of(w) : kNoReg] = 0;
    if (roles & kRoleRa) countdown[31] = 0;
    cyc_place_pending(cpu, written_reg);
}

}  // namespace interp
