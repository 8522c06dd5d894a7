// Crash trace: exit origin, signal and exit handlers, the fatal halt and the last-run report.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// The first fatal reason (fatal halt or crash signal); null until then.
extern const char* g_psx_fatal_reason;
// Kept by translated code and the dispatcher; read by the report.
extern uint32_t g_psx_recursion_func;
extern uint32_t g_psx_recent_fn[64];
extern uint32_t g_psx_recent_fn_i;

// Stores a static text naming the way out (null keeps the previous one); returns the argument.
const char* psx_crash_trace_set_exit_origin(const char* origin);
const char* psx_crash_trace_exit_origin(void);
void psx_crash_trace_note_settings(int32_t file_format, int32_t current_format, int32_t boot_keys_ignored);
// The game run's CPU state registered for diagnostics: the report, the freeze dump and the GPU's
// upload history read it (null: none registered).
extern CPUState* debug_cpu_ptr;
void psx_crash_trace_set_cpu(CPUState* cpu);
CPUState* psx_crash_trace_cpu(void);
// Builds psx_last_run_report.json in the working folder; safe inside a signal handler.
void psx_crash_trace_dump(const char* reason);
// SIGSEGV and SIGABRT write the report and a freeze dump and re-raise; SIGINT, SIGTERM, SIGHUP
// and SIGUSR1 record their exit origin and ask the main thread to stop; atexit writes the report.
// Also routes the runtime's fatal halt and its fail-fast report here.
void psx_crash_trace_install_handlers(void);
// The signal number of a pending stop request (SIGINT, SIGTERM, SIGHUP, SIGUSR1), -1 for a stop
// the program asked itself, or 0.
int psx_stop_requested(void);
// Asks the main thread to stop as a stop signal would, with `origin` (a static text) as the exit
// origin. Call only after the handlers are installed.
void psx_request_stop(const char* origin);
// Blocks until a stop is requested. Call only after the handlers are installed.
void psx_stop_wait(void);

}  // extern "C"
