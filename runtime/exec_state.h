// Process-wide execution state shared by translated code, the interpreter and the loader.
#pragma once

#include <cstdint>

extern "C" {

extern int g_psx_dispatch_depth;       // dispatch nesting depth
extern int g_psx_call_bail;            // a call bail is pending
extern int g_precise_mode;             // non-zero while precise slices run
extern int g_call_unit_depth;          // call-unit nesting depth
extern int g_shadow_mmio_watch;        // added to g_shadow_mmio_hits on every device access
extern uint32_t g_debug_current_func_addr;  // guest function being executed (diagnostics only)

}  // extern "C"
