// Inline bodies of the per-instruction charges, shared by the exported entry points and the
// timed-load fast path so that a RAM load makes no call to charge its cycles.
#pragma once

#include <cstdint>

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/cpu_state.h"
#include "runtime/trace/lockstep.h"

namespace cycle_charge {

enum : uint32_t { CHARGE_BATCH_MAX = 64, CHARGE_LOCAL_ACC_MAX = 0x0FFFFFFF };

inline bool charge_slow_mode(void) { return (g_ls_replay_active | g_event_step_conservative) != 0; }

// Adds d to the batch, opening it with a limit that keeps it short of the next service cycle.
inline void charge_batch(uint32_t d) {
    uint32_t limit = g_psx_cyc_batch_limit;
    if (limit == 0) {
        const uint64_t count = psx_cycle_count;
        const uint64_t next = psx_next_service_cycle;
        limit = count < next ? (next - count < CHARGE_BATCH_MAX ? static_cast<uint32_t>(next - count) : CHARGE_BATCH_MAX)
                             : 1;
        g_psx_cyc_batch_limit = limit;
    }
    const uint32_t batch = g_psx_cyc_batch;
    const uint32_t sum = batch + d;
    if (sum >= batch && sum < limit) {
        g_psx_cyc_batch = sum;
    } else {
        psx_advance_cycles(d);
    }
}

inline void charge_unscaled(uint32_t d) {
    if (charge_slow_mode()) {
        psx_advance_cycles(d);
        return;
    }
    if (psx_in_device_service != 0) {
        psx_cycle_count += d;
        return;
    }
    if (uint32_t* acc = g_psx_cyc_local_acc) {
        const uint32_t prev = *acc;
        const uint32_t sum = prev + d;
        if (sum >= prev && sum <= CHARGE_LOCAL_ACC_MAX) {
            *acc = sum;
            return;
        }
        // The accumulator is emptied before its content is charged so a service pass sees each cycle once.
        *acc = 0;
        psx_advance_cycles(prev);
        *acc = d;
        return;
    }
    if (g_psx_cyc_bb_defer >= 1) {
        const uint32_t batch = g_psx_cyc_batch;
        if (batch + d >= batch) {
            g_psx_cyc_batch = batch + d;
        } else {
            psx_advance_cycles(d);  // the batch cannot hold more: fold both in
        }
        return;
    }
    charge_batch(d);
}

// n guest-CPU cycles folded in at once.
inline void immediate(uint32_t n) {
    uint32_t d = n;
    if (g_psx_gcs_recip_q16 != 0x10000u) {
        d = psx_guest_cycle_scale_apply(n);
        if (d == 0) return;
    }
    clock_inline::advance(d);
}

}  // namespace cycle_charge

// n guest-CPU cycles through the local accumulator or the batch: the exported charge, inline here so
// that the charge paths (the base cycle, the RAM fast load) make no call for it.
extern "C" inline void psx_cyc_charge(uint32_t n) {
    if (__builtin_expect(g_psx_gcs_recip_q16 == 0x10000u, 1)) {
        cycle_charge::charge_unscaled(n);
        return;
    }
    if (g_psx_gcs_batch == 0) {
        cycle_charge::immediate(n);
        return;
    }
    // Scaled batching skips the local accumulator and the deferral.
    const uint32_t d = psx_guest_cycle_scale_apply(n);
    if (d == 0) return;
    if (cycle_charge::charge_slow_mode()) {
        psx_advance_cycles(d);
        return;
    }
    if (psx_in_device_service != 0) {
        psx_cycle_count += d;
        return;
    }
    cycle_charge::charge_batch(d);
}

namespace cycle_charge {

// The instruction's own cycle, absorbed by the load window's delay byte when it is non-zero.
inline void base(CPUState* cpu) {
    uint32_t i = cpu->read_absorb_which;
    if (i > 32) i = 32;
    if (cpu->read_absorb[i] != 0) {
        --cpu->read_absorb[i];
        return;
    }
    psx_cyc_charge(1);
}

}  // namespace cycle_charge
