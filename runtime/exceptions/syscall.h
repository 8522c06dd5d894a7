// Guest system calls: critical sections, the ChangeThread switch in both thread models and the
// SYSCALL delivered as a guest exception.
#pragma once

#include <cstdint>

#include "runtime/bios/guest_threads.h"
#include "runtime/cpu_state.h"

extern "C" {

// 0: handled in place, pc = 0, the caller continues after its SYSCALL. 1: pc says where
// execution continues (exception vector, restored thread, or unchanged after a refused switch).
int psx_syscall(CPUState* cpu);
// 1 when PSX_SYSCALL_MODEL is "guest-exception".
int psx_guest_syscalls_active(void);
// Tests only: the in-handler switch statistics at 0 and the model switches to be read again.
void psx_syscall_reset_for_test(void);
// Mirrors a critical-section call into the current TCB (kind 1 enter, otherwise exit).
void psx_save_critical_context(CPUState* cpu, uint32_t resume_pc, int kind);
// Switches inside a handler, same-thread calls, refusals, then EPC, target and frame of the first switch.
void psx_changethread_in_handler_stats(uint32_t out[6]);
// Start function of every guest-thread fiber; `thread` is its PsxHostThread.
void psx_thread_fiber_entry(void* thread);
// A guest word read through the CPU accessor, for the parity trace.
uint32_t traps_parity_rw(CPUState* cpu, uint32_t address);

}  // extern "C"
