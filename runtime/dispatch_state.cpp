// Fallback-dispatcher state: weak definitions that the dispatcher's own definitions replace.
#include "runtime/dispatch_state.h"

extern "C" {
__attribute__((weak)) int g_dirty_interp_active = 0;
__attribute__((weak)) int g_exec_phase = 0;
__attribute__((weak)) uint32_t g_dirty_safe_resume_pc = 0;
__attribute__((weak)) int g_cosim_dirty_pump_site = 0;
__attribute__((weak)) uint64_t g_async_rfe_fire_count = 0;
__attribute__((weak)) uint64_t g_sentinel_reach_traps = 0;
}
