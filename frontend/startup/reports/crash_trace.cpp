// Crash trace: exit origin, signal and exit handlers, the fatal halt and the stop request.
// The signal handlers only set flags or write with preformatted buffers and write(2).
#include "frontend/startup/reports/crash_trace.h"

#include <cstdio>

#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "debug/server/debug_server.h"
#include "frontend/startup/reports/freeze_dump.h"
#include "frontend/startup/reports/report_text.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/fatal.h"

extern "C" {
const char* g_psx_fatal_reason = nullptr;
uint32_t g_psx_recursion_func = 0;
uint32_t g_psx_recent_fn[64];
uint32_t g_psx_recent_fn_i = 0;
}

namespace {

std::atomic<const char*> s_exit_origin{"unknown"};
volatile sig_atomic_t s_stop_signal = 0;
sem_t s_stop_posted;  // posted by the stop handler; sem_post is safe inside a signal handler
bool s_fatal_latched = false;
char s_signal_reason[64];

void psx_signal_handler(int signal_number) {
    char* out = s_signal_reason;
    std::memcpy(out, "signal_", 7);
    ReportText number{out + 7, sizeof s_signal_reason - 7, 0};
    report_put_i64(&number, signal_number);
    psx_crash_trace_dump(s_signal_reason);
    if (g_psx_fatal_reason == nullptr) g_psx_fatal_reason = s_signal_reason;
    freeze_heartbeat_fatal_dump(s_signal_reason);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void psx_soft_exit_handler(int signal_number) {
    const char* origin = signal_number == SIGINT    ? "signal_sigint"
                         : signal_number == SIGTERM ? "signal_sigterm"
                         : signal_number == SIGHUP  ? "signal_sighup"
                                                    : "signal_soft";
    s_exit_origin.store(origin);
    s_stop_signal = signal_number;
    sem_post(&s_stop_posted);
}

void psx_atexit_handler(void) {
    if (g_psx_fatal_reason == nullptr) psx_crash_trace_dump("atexit");
}

// The runtime's fatal halt: the reason on standard error, one report and one freeze dump per process. Without a debug server
// the runtime then ends the process with status 1 and the exit handler writes nothing more.
void fatal_halt(const char* message) {
    if (s_fatal_latched) return;
    s_fatal_latched = true;
    g_psx_fatal_reason = message != nullptr ? message : "(fatal)";
    std::fprintf(stderr, "FATAL: %s\n", g_psx_fatal_reason);
    std::fflush(stderr);
    psx_crash_trace_dump(g_psx_fatal_reason);
    freeze_heartbeat_fatal_dump(g_psx_fatal_reason);
    debug_server_serve_post_mortem(g_psx_fatal_reason);
}

}  // namespace

extern "C" const char* psx_crash_trace_set_exit_origin(const char* origin) {
    if (origin != nullptr) s_exit_origin.store(origin);
    return origin;
}

extern "C" const char* psx_crash_trace_exit_origin(void) { return s_exit_origin.load(); }

extern "C" void psx_crash_trace_install_handlers(void) {
    sem_init(&s_stop_posted, 0, 0);
    std::signal(SIGSEGV, psx_signal_handler);
    std::signal(SIGINT, psx_soft_exit_handler);
    std::signal(SIGTERM, psx_soft_exit_handler);
    std::signal(SIGHUP, psx_soft_exit_handler);
    std::signal(SIGUSR1, psx_soft_exit_handler);
    std::signal(SIGABRT, psx_signal_handler);
    // A write to a closed pipe or socket (the X connection cut from outside, a debug client gone)
    // fails with EPIPE and is handled where it happens, instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::atexit(psx_atexit_handler);
    psx_set_fatal_halt_hook(fatal_halt);
    PsxExceptionHooks hooks = *psx_exception_hooks();
    hooks.crash_trace_dump = psx_crash_trace_dump;
    psx_exception_set_hooks(&hooks);
}

extern "C" int psx_stop_requested(void) { return s_stop_signal; }

extern "C" void psx_request_stop(const char* origin) {
    s_exit_origin.store(origin);
    s_stop_signal = -1;
    sem_post(&s_stop_posted);
}

extern "C" void psx_stop_wait(void) {
    while (s_stop_signal == 0) {
        if (sem_wait(&s_stop_posted) != 0 && errno != EINTR) return;
    }
}
