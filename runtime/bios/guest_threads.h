// Guest threads: the thread-model switch, host fibers and the host-thread table of the fiber model.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// A host fiber: its own stack and saved user context.
struct PsxFiber;

// Default of PSX_HLE_SCHEDULER (on unless changed before the first use).
void psx_hle_scheduler_set_default(int on);
// The cached model switch: 1 deterministic TCB switching through the scheduler loop, 0 host fibers.
int psx_hle_scheduler_enabled(void);
// Tests only: forgets the environment switches read so far; the next use reads them again.
void psx_guest_threads_env_reset_for_test(void);

// The current fiber; the first call turns the calling thread into a blank fiber (null without memory).
PsxFiber* psx_fiber_convert_thread(void);
// Null before the first conversion.
PsxFiber* psx_fiber_current(void);
// A fiber with a stack of max(stack_bytes, 128 KiB) that runs entry(arg); the process aborts if
// entry ever returns. Null on failure.
PsxFiber* psx_fiber_create(size_t stack_bytes, void (*entry)(void*), void* arg);
// Nothing for null or the current fiber; otherwise saves the running context and resumes `fiber`.
void psx_fiber_switch(PsxFiber* fiber);
void psx_fiber_destroy(PsxFiber* fiber);

// One guest thread of the fiber model.
struct PsxHostThread {
    uint32_t tcb;
    PsxFiber* fiber;
    PsxFiber* return_fiber;
    uint32_t return_tcb;
    CPUState* cpu;
    uint32_t in_use;
    uint32_t owned;     // created by the runtime, may be destroyed
    uint32_t finished;  // its code returned or the thread was freed
};

enum { PSX_HOST_THREAD_CAPACITY = 32 };

// First in-use record with the TCB, or null.
PsxHostThread* psx_find_host_thread(uint32_t tcb);
// Tests only, from the thread's own stack: every host thread forgotten, the fibers the runtime
// made destroyed.
void psx_host_threads_reset_for_test(void);
// First record not in use, cleared and marked in use; a full table is a crash report.
PsxHostThread* psx_alloc_host_thread(void);
// Stack size of each guest thread's fiber (PSX_FIBER_STACK_KB, read once).
size_t psx_thread_fiber_stack_bytes(void);

}  // extern "C"
