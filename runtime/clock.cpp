// Guest cycle clock: the count and the charge batch; no device is serviced yet.
#include "runtime/clock.h"

#include <cstdint>

extern "C" {
uint64_t psx_cycle_count = 0;
uint32_t g_psx_cyc_batch = 0;
uint32_t g_psx_cyc_batch_limit = 0;
int g_psx_cyc_bb_defer = 0;
uint32_t* g_psx_cyc_local_acc = nullptr;
uint64_t psx_next_service_cycle = 0;
uint32_t psx_in_device_service = 0;
int g_event_step_conservative = 0;
uint64_t g_psx_cycle_fast_limit = 0;
int g_psx_render_pass_active = 0;
}

extern "C" uint64_t psx_get_cycle_count(void) {
    uint64_t count = psx_cycle_count + g_psx_cyc_batch;
    if (g_psx_cyc_local_acc != nullptr) count += *g_psx_cyc_local_acc;
    return count;
}

extern "C" void psx_advance_cycles(uint32_t n) {
    if (g_psx_cyc_batch != 0 || g_psx_cyc_batch_limit != 0) {
        const uint32_t batch = g_psx_cyc_batch;
        g_psx_cyc_batch = 0;
        g_psx_cyc_batch_limit = 0;
        if (n > UINT32_MAX - batch)
            psx_cycle_count += batch;
        else
            n += batch;
    }
    psx_cycle_count += n;
}

extern "C" void psx_advance_cycles_slow(uint32_t n) { psx_advance_cycles(n); }

extern "C" void psx_cyc_batch_flush(void) {
    uint32_t* acc = g_psx_cyc_local_acc;
    if (acc != nullptr && *acc != 0) {
        const uint32_t value = *acc;
        *acc = 0;
        psx_advance_cycles(value);
    }
    if (g_psx_cyc_batch != 0 || g_psx_cyc_batch_limit != 0) psx_advance_cycles(0);
}

// No device registers with the clock yet, so there is nothing to bring up to the present.
extern "C" void psx_devices_service_to_now(void) {}
