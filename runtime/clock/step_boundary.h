// CPU step-boundary observer and instruction histogram hook on the instruction-fetch path.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

typedef int (*PsxCpuStepBoundaryFn)(CPUState* cpu, uint32_t pc, uint64_t cycle);
typedef void (*PsxInstructionHistogramFn)(uint32_t pc);

// Installed by the debug server, the reference GPU model and the input-route tooling; null = none.
extern PsxCpuStepBoundaryFn g_psx_cpu_step_boundary_callback;
extern PsxInstructionHistogramFn g_input_instruction_histogram_callback;
extern int g_input_instruction_histogram_active;

// 0 without an observer; else 1 when `flag` is set or no lockstep replay runs.
int psx_cpu_step_boundary_enabled(int flag);
// Flushes pending cycles and calls the observer with the present guest time; 0 when it does nothing.
int psx_cpu_step_boundary_fn(CPUState* cpu, uint32_t pc);
void input_instruction_histogram_sample(uint32_t value);

}  // extern "C"
