// Multiply/divide and GTE latency: command cycle counts and the GTE busy time.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Cycle count minus one of each GTE command, by command number (instruction bits 5..0).
extern const uint8_t PSX_GTE_LAT_M1[64];

// Latency of the GTE command in the instruction word.
uint32_t psx_gte_cmd_latency(uint32_t instruction);

// Marks the GTE busy until the current cycle count plus latency.
void psx_gte_set(CPUState* cpu, uint32_t latency);

}  // extern "C"
