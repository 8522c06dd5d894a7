// Start refusal: recorded for the last-run report, logged, and the exit origin set.
#include "frontend/startup/start_refusal.h"

#include <cstdio>

#include "frontend/startup/crash_trace.h"
#include "config/launcher_warning.h"
#include "state/start_refusal.h"

namespace {

void log_refusal(const char* kind) {
    std::fprintf(stderr, "psxzorv: start refused (%s)\n", kind);
    std::fflush(stderr);
    psx_crash_trace_set_exit_origin("start_refused");
}

}  // namespace

void refuse_start(const char* kind, const char* title, const std::string& message, unsigned generation) {
    if (launcher_warning_generation() == generation) {
        psx_start_refusal_set(kind, title, message.c_str());
    } else {
        psx_start_refusal_set(kind, launcher_warning_title().c_str(), launcher_warning_text().c_str());
    }
    log_refusal(kind);
}

void refuse_start_reported(const char* kind, const char* title, const std::string&, const std::string& report_text) {
    psx_start_refusal_set(kind, title, report_text.c_str());
    log_refusal(kind);
}
