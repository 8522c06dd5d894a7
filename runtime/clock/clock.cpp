// Guest cycle clock: the cycle count, the charge batch, the device service pass and the
// special time modes (conservative stepping, lockstep replay, frozen and uncharged time).
#include "runtime/clock/clock.h"

#include <atomic>
#include <cstdlib>

#include "runtime/clock/clock_inline.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/clock/poll_skip.h"
#include "runtime/clock/timers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/device_service.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/trace/lockstep.h"

extern "C" {
uint64_t psx_cycle_count = 0;
uint32_t g_psx_cyc_batch = 0;
uint32_t g_psx_cyc_batch_limit = 0;
int g_psx_cyc_bb_defer = 0;
uint32_t* g_psx_cyc_local_acc = nullptr;
uint64_t psx_next_service_cycle = 0;
uint32_t psx_in_device_service = 0;
int g_event_step_conservative = 0;
int g_psx_guest_time_frozen = 0;
uint64_t g_psx_cycle_fast_limit = 0;
int g_psx_render_pass_active = 0;
uint32_t psx_cycle_sample_period = 0;
PsxCycleSampleHook psx_cycle_sample_hook = nullptr;
int g_plp_cycle_diag = 0;
uint64_t g_plp_svc_calls = 0;
}

enum : uint64_t {
    CLOCK_MAX_SERVICE_GAP = 0x4000,
    CLOCK_WATCHDOG_PERIOD = 65536,
    CLOCK_PC_SAMPLE_PERIOD = 1048576,
};

static uint64_t s_device_time = 0;
static uint64_t s_next_sample = 0;
static uint64_t s_next_watchdog = 0;
static uint64_t s_next_pc_sample = 0;

static std::atomic<int> s_cycle_replay{0};
static uint64_t s_replay_saved_count = 0;

static uint64_t s_freeze_start = 0;
static uint64_t s_freeze_timeout = 0;
static PsxFreezeOverrunFn s_freeze_callback = nullptr;
static int s_uncharged = 0;
static int s_forced_end = 0;

extern "C" uint64_t psx_get_cycle_count(void) { return clock_inline::cycle_count(); }

extern "C" uint64_t psx_cycles_device_time(void) { return s_device_time; }

extern "C" void psx_advance_cycles(uint32_t n) { clock_inline::advance(n); }

extern "C" void psx_cyc_batch_flush(void) {
    uint32_t* acc = g_psx_cyc_local_acc;
    if (acc != nullptr && *acc != 0) {
        uint32_t value = *acc;
        *acc = 0;
        g_psx_cyc_local_acc = nullptr;
        psx_advance_cycles(value);
        g_psx_cyc_local_acc = acc;
    }
    if (g_psx_cyc_batch != 0 || g_psx_cyc_batch_limit != 0) psx_advance_cycles(0);
}

// Frozen time noticed a crossing of the pushed service cycle: apply the window's timeout.
static void freeze_overrun_test(void) {
    if (s_freeze_timeout == 0 || psx_cycle_count - s_freeze_start <= s_freeze_timeout) return;
    if (s_uncharged) {
        g_psx_guest_time_frozen = 0;
        s_freeze_timeout = 0;
        s_forced_end = 1;
        psx_next_service_cycle = 0;
        return;
    }
    PsxFreezeOverrunFn callback = s_freeze_callback;
    s_freeze_callback = nullptr;
    if (callback != nullptr) callback();
}

static void freeze_push_service(void) {
    psx_next_service_cycle = psx_cycle_count + CLOCK_MAX_SERVICE_GAP;
    g_psx_cycle_fast_limit = 0;
    freeze_overrun_test();
}

extern "C" void psx_advance_cycles_slow(uint32_t n) {
    if (g_ls_replay_active != 0) {
        if (s_cycle_replay.load() != 0) psx_cycle_count += n;
        return;
    }
    if (n == 0) return;
    if (g_psx_guest_time_frozen != 0) {
        psx_cycle_count += n;
        if (psx_cycle_count >= psx_next_service_cycle) freeze_push_service();
        return;
    }
    if (g_event_step_conservative != 0) {
        interrupts_service_scheduled_events();
        for (uint32_t i = 0; i < n; ++i) {
            psx_cycle_count += 1;
            psx_devices_advance_all(1);
            interrupts_service_scheduled_events();
        }
        s_device_time = psx_cycle_count;
        psx_next_service_cycle = 0;
        return;
    }
    psx_cycle_count += n;
    if (psx_in_device_service == 0 && (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle)) {
        psx_devices_service_to_now();
    }
}

static void clock_step_devices(uint32_t n) {
    psx_cycle_count += n;
    psx_devices_advance_all(n);
}

static void clock_sample(uint64_t target) {
    if (psx_cycle_sample_period == 0 || psx_cycle_sample_hook == nullptr) return;
    uint64_t period = psx_cycle_sample_period;
    if (s_next_sample == 0 || s_next_sample > target + period) {
        s_next_sample = target + period;
    } else if (target >= s_next_sample) {
        uint64_t k = (target - s_next_sample) / period + 1;
        s_next_sample += k * period;
        psx_cycle_sample_hook(target, k > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(k));
    }
}

extern "C" void psx_devices_service_to_now(void) {
    if (g_psx_guest_time_frozen != 0) {
        freeze_push_service();
        return;
    }
    if (psx_in_device_service != 0) return;
    if (g_plp_cycle_diag != 0) ++g_plp_svc_calls;
    g_psx_cycle_fast_limit = 0;
    psx_in_device_service = 1;
    uint64_t target = psx_cycle_count;
    if (s_device_time < target) {
        psx_cycle_count = s_device_time;
        for (;;) {
            interrupts_service_scheduled_events();
            if (psx_cycle_count >= target) break;
            uint64_t remaining = target - psx_cycle_count;
            uint32_t m = psx_devices_poll_min();
            if (m < 1) m = 1;
            if (m >= 2 && m <= remaining) {
                // The event itself falls on a one-cycle step.
                clock_step_devices(m - 1);
                clock_step_devices(1);
            } else {
                uint64_t step = m < remaining ? m : remaining;
                clock_step_devices(static_cast<uint32_t>(step));
            }
        }
        s_device_time = target;
    }
    clock_sample(target);
    psx_devices_recompute_deadline();
    psx_in_device_service = 0;
    if (target >= s_next_watchdog) {
        s_next_watchdog = target + CLOCK_WATCHDOG_PERIOD;
        psx_cycles_watchdog_fire();
    }
    if (target >= s_next_pc_sample) {
        s_next_pc_sample = target + CLOCK_PC_SAMPLE_PERIOD;
        psx_cycles_pc_sample_fire();
    }
}

extern "C" void psx_devices_recompute_deadline(void) {
    uint64_t m = psx_devices_poll_min();
    if (m < 1) m = 1;
    if (m > CLOCK_MAX_SERVICE_GAP) m = CLOCK_MAX_SERVICE_GAP;
    if (psx_cycle_sample_period != 0 && s_next_sample > psx_cycle_count && s_next_sample - psx_cycle_count < m) {
        m = s_next_sample - psx_cycle_count;
    }
    psx_next_service_cycle = psx_cycle_count + m;
}

extern "C" void psx_devices_mmio_sync(void) {
    psx_cyc_batch_flush();
    if (g_psx_guest_time_frozen != 0) {
        freeze_push_service();
        return;
    }
    if (s_device_time == psx_cycle_count) {
        psx_devices_recompute_deadline();
    } else {
        psx_devices_service_to_now();
    }
}

extern "C" void psx_devices_mmio_sync_event_driven(void) {
    psx_cyc_batch_flush();
    // No device event falls before the deadline (a CD-ROM DMA moving words has one every cycle):
    // the devices would only count the elapsed cycles, which the next service does the same way.
    if (g_psx_guest_time_frozen == 0 && psx_in_device_service == 0 && psx_cycle_count < psx_next_service_cycle) return;
    psx_devices_mmio_sync();
}

extern "C" void psx_cycles_reset_for_boot(void) {
    psx_cycle_count = 0;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
    if (g_psx_cyc_local_acc != nullptr) *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    g_psx_cycle_fast_limit = 0;
    s_device_time = 0;
    s_next_sample = 0;
    s_next_watchdog = 0;
    s_next_pc_sample = 0;
    psx_poll_skip_reset();
}

extern "C" void psx_cycles_resync_after_restore(void) {
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
    if (g_psx_cyc_local_acc != nullptr) *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    s_device_time = psx_cycle_count;
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    g_psx_cycle_fast_limit = 0;
    dirty_ram_irq_ambient_resync_after_restore();
    psx_idle_skip_reset_detector();
    psx_poll_skip_reset();
}

// PSX_EVENT_STEP_CONSERVATIVE, read once per process.
static int s_event_step_env = -1;

extern "C" void psx_event_step_conservative_env_init(void) {
    int& s_cached = s_event_step_env;
    if (s_cached < 0) {
        s_cached = env_switch_starts("PSX_EVENT_STEP_CONSERVATIVE", '1') ? 1 : 0;
    }
    if (s_cached != 0) g_event_step_conservative = 1;
}

extern "C" int psx_cycle_replay_begin(uint64_t count) {
    if (g_ls_replay_active == 0 || s_cycle_replay.load() != 0) return 0;
    s_replay_saved_count = psx_cycle_count;
    psx_cycle_count = count;
    s_cycle_replay.store(1);
    return 1;
}

extern "C" uint64_t psx_cycle_replay_end(void) {
    uint64_t now = psx_cycle_count;
    if (s_cycle_replay.load() != 0) {
        psx_cycle_count = s_replay_saved_count;
        s_cycle_replay.store(0);
    }
    return now;
}

static void freeze_save(PsxCycleFreezeRecord* r) {
    r->count = psx_cycle_count;
    r->next_service = psx_next_service_cycle;
    r->fast_limit = g_psx_cycle_fast_limit;
    r->batch = g_psx_cyc_batch;
    r->batch_limit = g_psx_cyc_batch_limit;
    r->local_acc = g_psx_cyc_local_acc;
    r->local_acc_value = g_psx_cyc_local_acc != nullptr ? *g_psx_cyc_local_acc : 0;
    r->in_service = psx_in_device_service;
    r->bb_defer = g_psx_cyc_bb_defer;
    uint32_t gcs[3];
    psx_guest_cycle_scale_snapshot(gcs);
    r->gcs_frac = gcs[0];
    r->gcs_gate_open = gcs[1];
    r->gcs_ram_match = gcs[2];
}

// Common start of a freeze or uncharged window; the record has been saved.
static void freeze_open(uint64_t timeout) {
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_local_acc = nullptr;
    psx_in_device_service = 0;
    s_freeze_start = psx_cycle_count;
    s_freeze_timeout = timeout;
    g_psx_guest_time_frozen = 1;
    psx_next_service_cycle = psx_cycle_count + CLOCK_MAX_SERVICE_GAP;
    g_psx_cycle_fast_limit = 0;
}

static void freeze_restore_local(const PsxCycleFreezeRecord* r) {
    g_psx_cyc_batch = r->batch;
    g_psx_cyc_batch_limit = r->batch_limit;
    g_psx_cyc_local_acc = r->local_acc;
    if (r->local_acc != nullptr) *r->local_acc = r->local_acc_value;
    psx_in_device_service = r->in_service;
    g_psx_cyc_bb_defer = r->bb_defer;
}

extern "C" int psx_cycle_freeze_begin(PsxCycleFreezeRecord* record, uint64_t timeout, PsxFreezeOverrunFn callback) {
    if (record == nullptr || g_psx_guest_time_frozen != 0) return 0;
    freeze_save(record);
    freeze_open(timeout);
    s_freeze_callback = callback;
    s_uncharged = 0;
    g_psx_render_pass_active = 1;
    return 1;
}

extern "C" void psx_cycle_freeze_end(const PsxCycleFreezeRecord* record) {
    g_psx_render_pass_active = 0;
    g_psx_guest_time_frozen = 0;
    s_freeze_timeout = 0;
    s_freeze_callback = nullptr;
    if (record == nullptr) return;
    psx_cycle_count = record->count;
    psx_next_service_cycle = record->next_service;
    g_psx_cycle_fast_limit = record->fast_limit;
    freeze_restore_local(record);
    uint32_t gcs[3] = {record->gcs_frac, record->gcs_gate_open, record->gcs_ram_match};
    psx_guest_cycle_scale_restore(gcs);
}

extern "C" int psx_cycle_uncharged_begin(PsxCycleFreezeRecord* record, uint64_t budget) {
    if (record == nullptr || g_psx_guest_time_frozen != 0) return 0;
    freeze_save(record);
    freeze_open(budget);
    s_freeze_callback = nullptr;
    s_uncharged = 1;
    s_forced_end = 0;
    return 1;
}

extern "C" uint64_t psx_cycle_uncharged_counted(void) {
    if (!s_uncharged) return 0;
    return psx_cycle_count + g_psx_cyc_batch - s_freeze_start;
}

extern "C" int psx_cycle_uncharged_end(const PsxCycleFreezeRecord* record) {
    int forced = s_forced_end;
    g_psx_guest_time_frozen = 0;
    s_uncharged = 0;
    s_forced_end = 0;
    s_freeze_timeout = 0;
    if (record == nullptr) return 0;
    freeze_restore_local(record);
    if (forced) return 0;
    psx_cycle_count = record->count;
    psx_next_service_cycle = record->next_service;
    g_psx_cycle_fast_limit = record->fast_limit;
    return 1;
}

static inline uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

extern "C" uint32_t psx_idle_cycles_to_next_observable_event(void) {
    uint32_t mask = i_mask;
    uint32_t m = interrupts_cycles_to_vblank();
    m = min_u32(m, timers_cycles_to_irq(mask));
    const PsxCdromHooks* cd = psx_devices_cdrom();
    if (cd->cycles_to_irq != nullptr) m = min_u32(m, cd->cycles_to_irq(mask));
    const PsxDmaHooks* dma = psx_devices_dma();
    if (dma->cycles_to_deliverable_irq != nullptr) m = min_u32(m, dma->cycles_to_deliverable_irq(mask));
    const PsxSioHooks* sio = psx_devices_sio();
    if (sio->cycles_to_irq != nullptr) m = min_u32(m, sio->cycles_to_irq(mask));
    if ((mask & (1u << PSX_IRQ_SPU)) != 0) m = min_u32(m, psx_spu_sample_event_cycles_to_next());
    return m < 1 ? 1 : m;
}

// The starvation watchdog and the PC sampler are empty until the clock diagnostics are built.
extern "C" void psx_cycles_watchdog_fire(void) {}
extern "C" void psx_cycles_pc_sample_fire(void) {}

extern "C" void psx_clock_env_reset_for_test(void) { s_event_step_env = -1; }
