// Cycle charging of interpreted code: the per-instruction step, timed RAM loads and charges.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// One non-load instruction: absorbs or charges the issue cycle, ends the load overlap of the
// registers in reg_mask (bit n = register n) and places the pending timed load, dropped when
// written_reg (32 = none) is its register.
void interp_cyc_step(CPUState* cpu, uint32_t reg_mask, uint32_t written_reg);

// Timed loads: the word, or the zero-extended half-word, at a guest address with the load
// latency credited to the following instructions.
uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask);
uint32_t psx_cyc_load_half(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask);

// Cycle charges of guest instructions. psx_cyc_charge batches within the distance to the next
// device service; psx_cpu_charge applies the guest clock scale and charges at once.
void psx_cyc_charge(uint32_t cycles);
void psx_cpu_charge(uint32_t cycles);

}  // extern "C"

// The timing part of a timed load: issue cycle, overlap ends, placement of the previous
// pending load and the new load's own charge. The caller reads the value.
void interp_cyc_load_account(CPUState* cpu, uint32_t loaded_reg, uint32_t reg_mask);
