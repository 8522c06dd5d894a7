// Services of higher areas that the interrupt check, exception delivery and the traps call.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Each member may be null: the service is absent and the caller acts as if it did nothing.
struct PsxExceptionHooks {
    // Polls made at interrupt checks with the CPU and a resume PC; the load paths do not return.
    void (*savestate_poll)(CPUState* cpu, uint32_t pc);
    void (*netplay_poll_snap)(CPUState* cpu, uint32_t pc);
    void (*selfcheck_poll)(CPUState* cpu, uint32_t pc);
    void (*rewind_poll)(CPUState* cpu, uint32_t pc);
    const int* savestate_pending;  // non-zero while a savestate request waits
    int (*netplay_active)(void);
    int (*selfcheck_enabled)(void);
    void (*debug_server_poll)(void);
    // The GPU's deferred present: flushed at the end of a check, dropped after a load.
    void (*gpu_flush_present)(void);
    void (*gpu_clear_deferred_present)(void);
    // The mod runtime's 32-byte function-entry context and its active query.
    void (*mod_context_save)(uint8_t context[32]);
    void (*mod_context_restore)(const uint8_t context[32]);
    int (*mod_function_entry_active)(void);
    // Whether the timed reference GPU model is active.
    int (*reference_gpu_active)(void);
    // The resume-site note ring (kind, pc, word).
    void (*publish_note)(uint32_t kind, uint32_t pc, uint32_t word);
    // The debug server's unknown-dispatch ring.
    void (*unknown_dispatch_record)(uint32_t target, uint32_t phys, uint32_t ra, uint32_t a0, uint32_t a1);
    // Writes the crash-trace part of the last-run report with a reason.
    void (*crash_trace_dump)(const char* reason);
    // Registered only while the determinism self-check runs: non-zero during its windows, when the
    // GPU's vertical blank (which reads this entry) leaves its present to the end of the next check.
    // A registered entry also keeps the checks off their quiet routes.
    int (*selfcheck_defer_present)(void);
};

// Copies the record; null clears every hook.
void psx_exception_set_hooks(const PsxExceptionHooks* hooks);

}  // extern "C"

// The registered hooks (never null).
const PsxExceptionHooks* psx_exception_hooks(void);
// The host frame counter, 0 when none is registered.
uint32_t psx_exception_frame(void);
