// Interrupt check points: the resume-PC hint and the check made at every scheduler dispatch.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// For a non-zero word-aligned PC, sets the last check PC and the resume hint to it.
void psx_irq_arm_compiled_resume_pc(uint32_t pc);
// The interrupt check of a scheduler dispatch; exception delivery is not part of this build,
// so no handler is ever entered here.
void psx_check_interrupts_dispatch_entry(CPUState* cpu, uint32_t pc);
uint32_t psx_irq_last_check_pc(void);
uint32_t psx_irq_resume_hint(void);

}  // extern "C"
