// Exception delivery: the guest handler run nested under a host jump buffer, its return and escapes.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "runtime/bios/guest_threads.h"
#include "runtime/cpu_state.h"

extern "C" {

// Escape state shared with the scheduler, the fibers, the interpreter and the overlay loader.
extern jmp_buf exception_jmpbuf;             // innermost open delivery
extern uint64_t g_exc_setjmp_epoch;          // raised before every arming of exception_jmpbuf
extern PsxFiber* g_exception_owner_fiber;    // fiber on which the innermost delivery runs
extern int32_t g_pending_exception_longjmp;  // jump code parked for the owner fiber
extern int g_rfe_escape_pending;             // guest code executed RFE
// 0 valid EPC, 1 RFE escape, 2 thread context restored in the handler, 3 sentinel EPC.
extern uint32_t g_exc_escape_reason;
extern uint32_t g_exception_real_epc;        // EPC the innermost delivery wrote
extern uint32_t g_async_rfe_resume_pc;       // recorded by the fallback dispatcher

extern uint64_t g_irq_deliver_count;
extern uint64_t g_vblank_deliver_count;
extern uint64_t g_cdrom_deliver_count;
extern uint64_t g_psx_bail_anomaly;          // deliveries that found a call bail raised

// 1 while an interrupt or exception handler is being delivered (nested), else 0.
int psx_get_in_exception(void);
// The flags behind psx_get_in_exception and psx_defer_switch_pending, read directly by the quiet
// interrupt check; written by the delivery code alone.
extern uint8_t g_psx_in_exception;
extern uint32_t g_psx_defer_switch_flag;
int32_t psx_exception_nest_depth(void);
uint64_t psx_exception_setjmp_epoch(void);
uint64_t psx_exception_entry_count(void);

// The delivery part of interrupts_init: delivery, check and deferred-switch state back to idle.
void interrupts_exception_reset(void);
// Tests only: forgets the environment switches read so far; the next use reads them again.
void psx_exception_env_reset_for_test(void);

// Guest RFE seen; then psx_rfe_escape_check acts on it with cpu->pc set to the return target.
void psx_rfe_mark_escape(void);
void psx_rfe_escape_check(CPUState* cpu);
// Ends the innermost delivery (code 1). Never returns.
[[noreturn]] void psx_exception_longjmp(void);
// A savestate was loaded while a handler runs (code 2); returns at once outside a delivery.
void psx_restore_state_escape(void);
void psx_note_changethread_in_handler_switch(void);
int psx_defer_switch_pending(void);

// The interrupt check points; see irq_check.h for the resume latches.
void psx_check_interrupts(CPUState* cpu);
void psx_check_interrupts_at(CPUState* cpu, uint32_t resume_pc);
// 1 when an interrupt was delivered during the check placed in a branch delay slot.
int psx_check_interrupts_delay_slot(CPUState* cpu, uint32_t delay_slot, uint32_t branch_target, int taken,
                                    uint32_t branch_word);
int psx_interrupts_checked_at_current_cycle(uint32_t pc);
int psx_interrupt_delivery_needed(CPUState* cpu);
int psx_irq_opcode_eligible(uint32_t pc);
int psx_interrupt_cooldown_active(void);
int interrupts_source_irq_slot_live(void);
// One instruction issue: the cycle (absorbed by the load countdown at the consume index, else
// batched), the countdowns of reg_mask's registers cleared and the pending timed load placed.
void psx_cyc_step(CPUState* cpu, uint32_t reg_mask);

// SYSCALL, BREAK and the delayed-load commit (syscall.h and traps.h hold the rest).
int psx_syscall(CPUState* cpu);
int psx_break_enter_guest_vector(CPUState* cpu, uint32_t pc);
[[noreturn]] void psx_break(CPUState* cpu, uint32_t code, uint32_t pc);

}  // extern "C"
