// CPU step-boundary observer and instruction histogram hook on the instruction-fetch path.
#include "runtime/clock/step_boundary.h"

#include "runtime/clock/clock.h"
#include "runtime/trace/lockstep.h"

extern "C" {
PsxCpuStepBoundaryFn g_psx_cpu_step_boundary_callback = nullptr;
PsxInstructionHistogramFn g_input_instruction_histogram_callback = nullptr;
int g_input_instruction_histogram_active = 0;
}

extern "C" int psx_cpu_step_boundary_enabled(int flag) {
    if (g_psx_cpu_step_boundary_callback == nullptr) return 0;
    return (flag != 0 || g_ls_replay_active == 0) ? 1 : 0;
}

extern "C" int psx_cpu_step_boundary_fn(CPUState* cpu, uint32_t pc) {
    PsxCpuStepBoundaryFn hook = g_psx_cpu_step_boundary_callback;
    if (hook == nullptr || g_ls_replay_active != 0) return 0;
    psx_cyc_batch_flush();
    return hook(cpu, pc, psx_get_cycle_count());
}

extern "C" void input_instruction_histogram_sample(uint32_t value) {
    if (g_input_instruction_histogram_callback != nullptr) g_input_instruction_histogram_callback(value);
}
