// Execution-phase marker: which kind of work the emulation thread is doing now.
#pragma once

#include <cstdint>

extern "C" {

enum { PSX_PHASE_INTERPRETER = 1, PSX_PHASE_OVERLAY = 2, PSX_PHASE_INTERRUPT = 3, PSX_PHASE_GPU = 4 };

extern uint32_t g_exec_phase;

uint8_t psx_exec_phase(void);

}  // extern "C"
