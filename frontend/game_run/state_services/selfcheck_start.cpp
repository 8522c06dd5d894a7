// The determinism self-check at start-up: the interrupt check's poll and idle-skip question, the
// presents its windows defer to the interrupt check (withdrawn once the check stops for good),
// the frame loop's per-frame step and present-time load, the input chain's lock, mash and pad note.
#include "frontend/game_run/state_services/selfcheck_start.h"

#include "devices/input/input_host_hooks.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/game_run/state_services/savestate_loaded.h"
#include "gpu/gpu_registers.h"
#include "runtime/exceptions/exception_hooks.h"
#include "state/selfcheck.h"

namespace {

// Sets the present deferral's entries of the interrupt check's record, which the GPU's vertical
// blank also reads; null entries withdraw it, so the vertical blank presents at once and the checks
// take their quiet routes again.
void set_present_deferral(int (*defer)(void), void (*flush)(void), void (*clear)(void)) {
    PsxExceptionHooks hooks = *psx_exception_hooks();
    hooks.selfcheck_defer_present = defer;
    hooks.gpu_flush_present = flush;
    hooks.gpu_clear_deferred_present = clear;
    psx_exception_set_hooks(&hooks);
}

// The check stops inside the frame loop, which the present runs: no present is left deferred.
void withdraw_present_deferral(void) { set_present_deferral(nullptr, nullptr, nullptr); }

}  // namespace

void selfcheck_register_runtime(void) {
    PsxExceptionHooks hooks = *psx_exception_hooks();
    hooks.selfcheck_poll = psx_selfcheck_poll;
    hooks.selfcheck_enabled = psx_selfcheck_enabled;
    psx_exception_set_hooks(&hooks);
    SelfcheckHostHooks notices = {};
    notices.snap_loaded = psx_frontend_on_rb_snap_loaded;
    notices.stopped = withdraw_present_deferral;
    psx_selfcheck_set_host_hooks(&notices);
}

void selfcheck_register_present_deferral(void) {
    if (!psx_selfcheck_enabled()) return;
    set_present_deferral(psx_selfcheck_defer_present, gpu_vblank_flush_present, gpu_vblank_clear_deferred_present);
}

void selfcheck_fill_services(FrameLoopServices* s) {
    s->selfcheck_flush_load = psx_selfcheck_flush_load;
    s->selfcheck_finish_frame = psx_selfcheck_finish_frame;
}

void selfcheck_fill_input_hooks(InputHostHooks* h) {
    h->selfcheck_input_locked = psx_selfcheck_input_locked;
    h->selfcheck_mash_override = [] {
        uint16_t buttons = 0xFFFF;
        return psx_selfcheck_mash_override(&buttons) ? int(buttons) : -1;
    };
    h->selfcheck_note_pad = psx_selfcheck_note_pad;
}
