// Overlay loader clean-up after a scheduler or exception escape abandoned a running native unit.
// Until the shadow comparison is built, only the cycle flush is left to settle, no comparison
// ever forbids a thread switch and none ever re-executes guest code.
#include "runtime/coherence/overlay_escape.h"

#include "runtime/coherence/overlay_loader.h"

static void settle_pending_flush(void) {
    PsxOverlayFlushFn flush = g_overlay_flush_pending_cycles;
    g_overlay_flush_pending_cycles = nullptr;
    if (flush != nullptr) flush(0);
}

extern "C" void overlay_loader_shadow_scheduler_escape_fixup(void) { settle_pending_flush(); }

extern "C" void overlay_loader_shadow_escape_fixup(uint64_t) { settle_pending_flush(); }

extern "C" int overlay_loader_shadow_native_thread_switch_bail(void) { return 0; }

extern "C" int psx_overlay_shadow_diff_active(void) { return 0; }
