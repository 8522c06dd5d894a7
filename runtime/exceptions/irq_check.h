// Interrupt check points: the resume latches, the check's path counters and its diagnostics.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"
#include "runtime/exceptions/exception.h"

extern "C" {

// For a non-zero word-aligned PC, sets the last check PC and the resume hint to it.
void psx_irq_arm_compiled_resume_pc(uint32_t pc);
// The check of a scheduler dispatch: skipped when this cycle and PC were checked already.
void psx_check_interrupts_dispatch_entry(CPUState* cpu, uint32_t pc);
// Called with the cycle and resume PC at the start of every check that is not frozen out; null
// (the default) for none. Tests watch the checks through it.
typedef void (*PsxIrqCheckObserver)(uint64_t cycle, uint32_t resume_pc);
void psx_irq_set_check_observer(PsxIrqCheckObserver fn);
// Last check PC = 0, resume hint = 0, last check cycle = none.
void psx_irq_clear_resume_latches(void);
// The last check PC and the resume hint of the current check.
uint32_t psx_last_irq_check_pc(void);
uint32_t psx_compiled_irq_resume_pc(void);
uint64_t psx_last_irq_check_cycle(void);

// Diagnostics; every output pointer may be null.
// Tests only: the check and outcome counters at 0 (irq_check_reset keeps them).
void psx_interrupt_check_counters_reset_for_test(void);
void psx_interrupt_delivery_diag(uint64_t* forced, uint64_t* deliverable, uint64_t* nothing_pending,
                                 uint64_t* sr_masks, uint64_t* cooldown, uint64_t* nested);
void psx_interrupt_check_path_diag(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* total, uint64_t* d,
                                   uint64_t* delivered);
void psx_get_freeze_diag(uint64_t* total_checks, uint32_t* vblank_period_checks, uint32_t* in_exception,
                         uint32_t* cooldown_left, uint64_t* entries, uint64_t* nest_blocked);
uint64_t psx_interrupt_total_checks(void);
uint32_t psx_interrupt_fast_maintenance(void);

extern uint64_t g_nestgate_depth;
extern uint64_t g_nestgate_rfepend;
extern uint64_t g_nestgate_escreason;
extern uint64_t g_nestgate_iec;

}  // extern "C"
