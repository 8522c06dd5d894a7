// Overlay loader clean-up after a scheduler or exception escape abandoned a running native unit.
#pragma once

#include <cstdint>

extern "C" {

// Calls a pending overlay cycle flush with 0 and clears it.
void overlay_loader_shadow_scheduler_escape_fixup(void);
// Before a long jump to the exception jump buffer armed at `epoch`: settles the same flush.
void overlay_loader_shadow_escape_fixup(uint64_t epoch);
// 1 (and the call bail raised) while a native shadow comparison forbids thread switches; else 0.
int overlay_loader_shadow_native_thread_switch_bail(void);
// Non-zero while the overlay shadow comparison re-executes guest code.
int psx_overlay_shadow_diff_active(void);

}  // extern "C"
