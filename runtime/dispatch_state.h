// Fallback-dispatcher state that exception delivery reads, saves and restores.
#pragma once

#include <cstdint>

extern "C" {

extern int g_dirty_interp_active;       // 1 while the fallback dispatcher runs
extern int g_exec_phase;                // 1 dispatcher, 2 overlay code, 3 interrupt work, 4 GPU
extern uint32_t g_dirty_safe_resume_pc; // resume PC published by the interpreter, 0 = none
extern int g_cosim_dirty_pump_site;     // 1..6: interpreter place that last pumped interrupts
extern uint64_t g_async_rfe_fire_count;
extern uint64_t g_sentinel_reach_traps;

}  // extern "C"
