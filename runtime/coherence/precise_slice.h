// Precise-slice counters: how often a precise slice fired and how the last one ended.
#pragma once

#include <cstdint>

extern "C" {

// This build runs no precise slices, so every counter stays 0.
extern uint64_t g_slice_fired;
extern uint64_t g_slice_irq_taken;
extern uint32_t g_slice_exit_pc;
extern uint32_t g_slice_exit_reason;
extern uint32_t g_slice_exit_iter;
extern uint32_t g_slice_exit_dispatchable;
extern uint32_t g_slice_exit_dirty;
extern uint32_t g_slice_exit_in_text;
extern uint32_t g_slice_exit_want;

}  // extern "C"
