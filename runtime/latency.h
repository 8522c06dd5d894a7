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

extern "C" {

// MULT and MULTU latency by the size of the first operand (6, 9 or 13 cycles).
uint32_t psx_mult_latency_s(uint32_t operand);
uint32_t psx_mult_latency_u(uint32_t operand);
// The multiply/divide result is ready `latency` cycles from now.
void psx_muldiv_set(CPUState* cpu, uint32_t latency);
// Charges the cycles until the multiply/divide result is ready (none when it already is).
void psx_muldiv_stall(CPUState* cpu);
// Charges the cycles until the GTE is free: before a command or a register write.
void psx_gte_stall(CPUState* cpu);
// The wait before reading GTE register `reg`.
void psx_gte_read(CPUState* cpu, uint32_t reg);

}  // extern "C"
