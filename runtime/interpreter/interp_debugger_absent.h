// No interpreter debugger in this program: its entry points answer as a debugger with nothing
// loaded would.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

void interp_init(void);
void interp_break_clear_all(void);
void interp_trace_enable(int on);
// 0: no instruction stepped or run.
int interp_step(CPUState* cpu);
int interp_run(CPUState* cpu, uint32_t max_steps);
// 0: no breakpoint at pc.
int interp_hit_breakpoint(uint32_t pc);
int interp_break_remove(uint32_t pc);
// -1: no breakpoint can be set.
int interp_break_add(uint32_t pc);
// 0: the trace is empty.
int interp_trace_count(void);
int interp_trace_get(int index, uint32_t* pc, uint32_t* word);

}  // extern "C"
