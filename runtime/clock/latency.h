// Multiply/divide and GTE latency: operation latencies, ready cycles and the stalls on results.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// MULT latency by the leading zeros of the operand with bit 10 forced on (index 0..21).
extern const uint8_t PSX_MULT_TAB24[24];
// Cycle count minus one of each GTE command, by command number (instruction bits 5..0).
extern const uint8_t PSX_GTE_LAT_M1[64];

// MULT latency of a signed operand (-1 counts as 0, -2048 as 2047).
uint32_t psx_mult_latency_s(int32_t operand);
// MULTU latency of an unsigned operand.
uint32_t psx_mult_latency_u(uint32_t operand);
// Latency of the GTE command in the instruction word.
uint32_t psx_gte_cmd_latency(uint32_t instruction);

// Starts a multiply or divide: its result is ready `latency` guest-CPU cycles (scaled) from now.
void psx_muldiv_set(CPUState* cpu, uint32_t latency);
// Waits for the multiply/divide result; a one-cycle wait is forgiven.
void psx_muldiv_stall(CPUState* cpu);
// Starts a GTE command: waits for the one still running, then marks the GTE busy for `latency`.
void psx_gte_set(CPUState* cpu, uint32_t latency);
// Waits until the GTE is free.
void psx_gte_stall(CPUState* cpu);
// Waits until the GTE is free before register `reg` receives a GTE register; records the wait as
// the pending load of `reg`.
void psx_gte_read(CPUState* cpu, uint32_t reg);

}  // extern "C"
