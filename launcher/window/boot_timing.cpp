// Start-up timing marks on standard error.
#include "launcher/window/boot_timing.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "runtime/env_switch.h"

namespace {

enum class TimingState { undecided, off, on };

TimingState s_state = TimingState::undecided;
double s_first_ms = 0.0;
double s_previous_ms = 0.0;

bool monotonic_ms(double* out) {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *out = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
    return true;
}

bool switch_on() {
    const char* value = env_switch_text("PSX_LAUNCHER_BOOT_TIMING");
    if (value == nullptr || value[0] == 0) value = env_switch_text("ZUZ_BOOT_TIMING");
    return value != nullptr && value[0] != 0 && value[0] != '0';
}

}  // namespace

extern "C" void launcher_boot_timing_mark(const char* label) {
    // The first mark starts the clock with the reading it takes itself.
    bool first = false;
    if (s_state == TimingState::undecided) {
        s_state = switch_on() && monotonic_ms(&s_first_ms) ? TimingState::on : TimingState::off;
        s_previous_ms = s_first_ms;
        first = true;
    }
    if (s_state != TimingState::on) return;
    double now = s_first_ms;
    if (!first && !monotonic_ms(&now)) return;
    std::fprintf(stderr, "[boot-timing] +%7.1f ms  total %7.1f ms  %s\n", now - s_previous_ms, now - s_first_ms,
                 label != nullptr && label[0] != 0 ? label : "?");
    std::fflush(stderr);
    s_previous_ms = now;
}
