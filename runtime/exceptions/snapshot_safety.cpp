// Snapshot safety: host calls made for mods, the resume-PC safety queries, the resynchronisation of
// delivery state after a load and the resume-timing record saved with states.
#include "runtime/exceptions/snapshot_safety.h"

#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/exception_internal.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/trace/lockstep.h"

static uint32_t s_host_call_depth = 0;
static uint8_t s_timing_restored = 0;

// Whether a snapshot is safe at each interrupt-pump site 1..6.
static const uint8_t SITE_SAFE[7] = {0, 1, 1, 1, 1, 0, 1};

// Under a code module that interprets every guest address, each open dispatch is an interpreter
// run: after a load the guest's own returns carry on from the resume PC in one flat run, so a deep
// call chain holds nothing that resuming would lose. Translated callers' frames would be lost, and
// so would the rest of a kernel HLE call that runs a guest handler as a subroutine.
static bool call_chain_interpreted(void) {
    return psx_bios_active != nullptr && psx_bios_active->dispatch == psx_interp_backend_dispatch &&
           g_psx_bios_hle_hook == nullptr;
}

extern "C" void psx_snapshot_host_call_begin(void) { ++s_host_call_depth; }
extern "C" void psx_snapshot_host_call_end(void) {
    if (s_host_call_depth > 0) --s_host_call_depth;
}
extern "C" void psx_snapshot_host_call_reset(void) { s_host_call_depth = 0; }
extern "C" uint32_t psx_snapshot_host_call_depth(void) { return s_host_call_depth; }
extern "C" void psx_snapshot_host_call_restore(uint32_t depth) { s_host_call_depth = depth; }

extern "C" uint32_t psx_irq_resume_context_snapshot_site(void) {
    return static_cast<uint32_t>(g_cosim_dirty_pump_site);
}
extern "C" uint32_t psx_irq_resume_context_snapshot_pc(void) { return g_dirty_safe_resume_pc; }

extern "C" int psx_irq_resume_context_snapshot_safe_at(uint32_t pc) {
    const PsxExceptionHooks* h = psx_exception_hooks();
    if (h->mod_function_entry_active != nullptr && h->mod_function_entry_active()) return 0;
    if (s_host_call_depth != 0) return 0;
    const uint32_t site = static_cast<uint32_t>(g_cosim_dirty_pump_site);
    if (site == 0) return 1;
    if (psx_get_in_exception() || g_call_unit_depth != 0 || (g_psx_dispatch_depth > 1 && !call_chain_interpreted()) ||
        pc == 0 || (pc & 3u) != 0 || g_dirty_safe_resume_pc == 0) {
        return 0;
    }
    if ((g_dirty_safe_resume_pc & 0x1FFFFFFFu) != (pc & 0x1FFFFFFFu) || site > 6) return 0;
    return SITE_SAFE[site];
}

extern "C" int psx_irq_resume_context_snapshot_safe(void) {
    return psx_irq_resume_context_snapshot_safe_at(g_dirty_safe_resume_pc);
}

extern "C" void interrupts_resync_after_restore(void) {
    const uint8_t restored = s_timing_restored;
    s_timing_restored = 0;
    PsxResumeTiming kept;
    interrupts_resume_timing_get(&kept);

    exception_state_reset();
    irq_check_reset(0);
    const PsxSioHooks* sio = psx_devices_sio();
    interrupts_sio_activity_set(sio->get_seq != nullptr ? sio->get_seq() : 0, psx_get_cycle_count());
    g_dirty_safe_resume_pc = 0;
    g_cosim_dirty_pump_site = 0;
    g_ls_suppress_record = 0;
    const PsxExceptionHooks* h = psx_exception_hooks();
    if (h->gpu_clear_deferred_present != nullptr) h->gpu_clear_deferred_present();

    if (restored) {
        irq_set_cooldown(kept.cooldown_cycle);
        interrupts_sio_activity_set(kept.sio_seq, kept.sio_cycle);
        exception_deferred_set(kept.defer_from_tcb, kept.defer_to_tcb, kept.defer_flag);
    }
}

extern "C" void interrupts_resume_timing_get(PsxResumeTiming* record) {
    if (record == nullptr) return;
    record->cooldown_cycle = irq_cooldown();
    interrupts_sio_activity_get(&record->sio_seq, &record->sio_cycle);
    exception_deferred_get(&record->defer_from_tcb, &record->defer_to_tcb, &record->defer_flag);
}

extern "C" void interrupts_resume_timing_set(const PsxResumeTiming* record) {
    if (record == nullptr) return;
    irq_set_cooldown(record->cooldown_cycle);
    interrupts_sio_activity_set(record->sio_seq, record->sio_cycle);
    exception_deferred_set(record->defer_from_tcb, record->defer_to_tcb, record->defer_flag);
    s_timing_restored = 1;
}
