// Exception delivery: system calls, breaks, return-from-exception and the interrupt check.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Interrupts delivered so far.
extern uint64_t g_irq_deliver_count;
// A return-from-exception escape is pending; the PC an asynchronous return resumes at (0 = none).
extern int g_rfe_escape_pending;
extern uint32_t g_async_rfe_resume_pc;

// 1 while an interrupt or exception handler is being delivered (nested), else 0.
int psx_get_in_exception(void);

// SYSCALL at cpu->pc. 0: handled in place, pc = 0; 1: pc says where execution continues.
int psx_syscall(CPUState* cpu);
// BREAK at pc delivered to the guest's exception vector; 0 when it cannot be.
int psx_break_enter_guest_vector(CPUState* cpu, uint32_t pc);
// The fatal BREAK stop.
[[noreturn]] void psx_break(CPUState* cpu, uint32_t code, uint32_t pc);
// RFE executed by the guest.
void psx_rfe_mark_escape(void);
// Acts on a pending return-from-exception escape.
void psx_rfe_escape_check(CPUState* cpu);

// The interrupt check point: flushes batched cycles and, when an interrupt is deliverable,
// enters the exception vector with EPC = cpu->pc and counts the delivery.
void psx_check_interrupts(CPUState* cpu);
// The same with the resume hint set for the call.
void psx_check_interrupts_at(CPUState* cpu, uint32_t resume_pc);
// 1 when the last check ran at the current cycle count and at this PC (physical compare).
int psx_interrupts_checked_at_current_cycle(uint32_t pc);
// Whether a deferred guest thread switch is pending.
int psx_defer_switch_pending(void);

}  // extern "C"
