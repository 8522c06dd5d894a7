// The exit trace psx_cps_exit_trace.json written when the guest leaves the scheduler.
#pragma once

#include "runtime/cpu_state.h"

// Writes the final registers, the last 128 dispatch-trace records and 40 stack words into the
// working folder; a file that cannot be opened is skipped silently.
void write_exit_trace(CPUState* cpu);
