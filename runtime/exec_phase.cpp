// Execution-phase marker: which kind of work the emulation thread is doing now.
#include "runtime/exec_phase.h"

extern "C" {
uint32_t g_exec_phase = 0;
}

extern "C" uint8_t psx_exec_phase(void) { return static_cast<uint8_t>(g_exec_phase); }
