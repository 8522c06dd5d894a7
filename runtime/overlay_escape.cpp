// Overlay loader clean-up after a scheduler escape abandoned a running native unit.
// No shadow comparison exists in this build, so only the cycle flush is left to settle.
#include "runtime/overlay_escape.h"

#include "runtime/overlay_loader.h"

extern "C" void overlay_loader_shadow_scheduler_escape_fixup(void) {
    PsxOverlayFlushFn flush = g_overlay_flush_pending_cycles;
    g_overlay_flush_pending_cycles = nullptr;
    if (flush != nullptr) flush(0);
}
