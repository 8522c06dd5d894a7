// The per-vblank host work for headless runs until the frame loop exists: the frame count, the
// PSX_EXIT_AFTER_MS timer and the stop request of a signal.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "frontend/frame_loop/frame_loop.h"
#include "frontend/startup/crash_trace.h"
#include "frontend/startup/shutdown.h"

namespace {

bool s_timer_read = false;
long long s_exit_after_ms = 0;
std::chrono::steady_clock::time_point s_timer_start;

void exit_after_ms_step() {
    if (!s_timer_read) {
        s_timer_read = true;
        const char* value = std::getenv("PSX_EXIT_AFTER_MS");
        s_exit_after_ms = value != nullptr ? std::strtoll(value, nullptr, 10) : 0;
        if (s_exit_after_ms > 0) {
            std::printf("psxzorv: will exit after %lld ms (PSX_EXIT_AFTER_MS)\n", s_exit_after_ms);
            s_timer_start = std::chrono::steady_clock::now();
        }
    }
    if (s_exit_after_ms <= 0) return;
    const auto elapsed = std::chrono::steady_clock::now() - s_timer_start;
    if (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() < s_exit_after_ms) return;
    std::printf("psxzorv: PSX_EXIT_AFTER_MS reached, exiting\n");
    psx_crash_trace_set_exit_origin("exit_after_ms");
    shutdown_runtime();
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace

extern "C" void sdl_vblank_present(void) {
    ++s_frame_count;
    psx_leave_on_stop_request();
    exit_after_ms_step();
}
