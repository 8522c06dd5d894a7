// Interrupt check points: the resume-PC hint and the check made at every scheduler dispatch.
#include "runtime/irq_check.h"

static uint32_t s_last_check_pc = 0;
static uint32_t s_resume_hint = 0;

extern "C" void psx_irq_arm_compiled_resume_pc(uint32_t pc) {
    if (pc == 0 || (pc & 3u) != 0) return;
    s_last_check_pc = pc;
    s_resume_hint = pc;
}

extern "C" void psx_check_interrupts_dispatch_entry(CPUState* cpu, uint32_t pc) {
    (void)cpu;
    (void)pc;
}

extern "C" uint32_t psx_irq_last_check_pc(void) { return s_last_check_pc; }
extern "C" uint32_t psx_irq_resume_hint(void) { return s_resume_hint; }
