// Timed guest loads: region access costs, the DMA bus wait and the load-delay window.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// PSX_LOAD_DELAY: -1 not read yet, 0 off, 1 on.
extern int g_psx_load_delay;

// 1 unless PSX_LOAD_DELAY starts with "0" (read the first time, then cached).
int psx_load_delay_enabled(void);
// Tests only: forgets the environment switches read so far; the next use reads them again.
void psx_load_timing_env_reset_for_test(void);

// Timed loads: `dest` is the destination register (32 = none), `src_mask` has bit i set for every
// register i the instruction reads. Each charges the access and reads through the memory bus.
uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t src_mask);
uint32_t psx_cyc_load_word_slow(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t src_mask);
uint16_t psx_cyc_load_half_slow(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t src_mask);
uint8_t psx_cyc_load_byte(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t src_mask);
// Charges like a word load whose value is not needed; reads nothing.
void psx_cyc_load_word_timing_only(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t src_mask);
// The memory read of LWC2: always timed, whatever PSX_LOAD_DELAY says.
uint32_t psx_cyc_lwc2_read(CPUState* cpu, uint32_t address);

}  // extern "C"
