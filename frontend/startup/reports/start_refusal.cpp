// Start refusal: recorded for the last-run report, logged, and the exit origin set.
#include "frontend/startup/reports/start_refusal.h"

#include <cstdio>

#include "config/launcher_warning.h"
#include "config/run_flags.h"
#include "frontend/startup/reports/crash_trace.h"
#include "platform/sdl/warning_box.h"
#include "state/start_refusal_record.h"

namespace {

void log_refusal(const char* kind) {
    std::fprintf(stderr, "psxzorv: start refused (%s)\n", kind);
    std::fflush(stderr);
    psx_crash_trace_set_exit_origin("start_refused");
}

// The player sees a box only over the launcher, never in a headless run.
void show_refusal_box(const char* title, const std::string& text) {
    if (psx_frontend_launcher_shown() && !psx_frontend_headless()) show_warning_box(title, text.c_str());
}

}  // namespace

void refuse_start(const char* kind, const char* title, const std::string& message, unsigned generation) {
    if (launcher_warning_generation() == generation) {
        psx_start_refusal_set(kind, title, message.c_str());
        show_refusal_box(title, message);
    } else {
        psx_start_refusal_set(kind, launcher_warning_title().c_str(), launcher_warning_text().c_str());
    }
    log_refusal(kind);
}

void refuse_start_reported(const char* kind, const char* title, const std::string& box_text,
                           const std::string& report_text) {
    psx_start_refusal_set(kind, title, report_text.c_str());
    show_refusal_box(title, box_text);
    log_refusal(kind);
}
