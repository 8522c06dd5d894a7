// Inline body of psx_advance_cycles, for callers that charge on every guest instruction.
#pragma once

#include <cstdint>

#include "runtime/clock/clock.h"
#include "runtime/trace/lockstep.h"

namespace clock_inline {

inline bool slow_mode(void) { return g_ls_replay_active != 0 || g_event_step_conservative != 0; }

// psx_get_cycle_count: the count with the open batch and the running accumulator folded in.
inline uint64_t cycle_count(void) {
    const uint64_t acc = g_psx_cyc_local_acc != nullptr ? *g_psx_cyc_local_acc : 0;
    return psx_cycle_count + g_psx_cyc_batch + acc;
}

// Adds n cycles to the count (or hands them to the slow path) and services when due.
inline void charge(uint32_t n) {
    if (n == 0) return;
    if (slow_mode()) {
        psx_advance_cycles_slow(n);
        return;
    }
    psx_cycle_count += n;
    if (psx_in_device_service == 0 && (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle)) {
        psx_devices_service_to_now();
    }
}

// psx_advance_cycles: folds an open batch in with n, then charges.
inline void advance(uint32_t n) {
    if (g_psx_cyc_batch != 0 || g_psx_cyc_batch_limit != 0) {
        uint32_t batch = g_psx_cyc_batch;
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        if (n > UINT32_MAX - batch) {
            charge(batch);
        } else {
            n += batch;
        }
    }
    charge(n);
}

// psx_cyc_batch_flush, with the common nothing-to-fold case answered without a call.
inline void batch_flush(void) {
    const uint32_t* acc = g_psx_cyc_local_acc;
    if ((acc != nullptr && *acc != 0) || g_psx_cyc_batch != 0 || g_psx_cyc_batch_limit != 0) psx_cyc_batch_flush();
}

// psx_devices_mmio_sync_event_driven, with the common case (nothing to fold, no device event before
// the present) answered without a call.
inline void mmio_sync_event_driven(void) {
    const uint32_t* acc = g_psx_cyc_local_acc;
    if ((acc == nullptr || *acc == 0) && g_psx_cyc_batch == 0 && g_psx_cyc_batch_limit == 0 &&
        g_psx_guest_time_frozen == 0 && psx_in_device_service == 0 && psx_cycle_count < psx_next_service_cycle) {
        return;
    }
    psx_devices_mmio_sync_event_driven();
}

}  // namespace clock_inline
