// Timed guest loads outside the interpreter's RAM fast path, and the load-delay switch.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Whether load-latency timing is on: PSX_LOAD_DELAY unset or not beginning with "0"; read once.
int psx_load_delay_enabled(void);

// Loads through the CPU state's read accessors with the load-latency credit; every region
// costs what RAM costs. Half-words and bytes are returned zero-extended.
uint32_t psx_cyc_load_word_slow(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask);
uint32_t psx_cyc_load_half_slow(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask);
uint32_t psx_cyc_load_byte(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask);
// LWC2's read: no register of the CPU is loaded.
uint32_t psx_cyc_lwc2_read(CPUState* cpu, uint32_t address);

}  // extern "C"
