// Cycle charging of interpreted code: the per-instruction step and the timed half-word load.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// One non-load instruction: absorbs or charges the issue cycle, ends the load overlap of the
// registers in reg_mask (bit n = register n) and places the pending timed load, dropped when
// written_reg (32 = none) is its register.
void interp_cyc_step(CPUState* cpu, uint32_t reg_mask, uint32_t written_reg);

// The zero-extended half-word at a guest address with the load latency credited to the
// following instructions: RAM at the fixed RAM cost, everything else through the slow timed load.
uint32_t psx_cyc_load_half(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask);

}  // extern "C"
