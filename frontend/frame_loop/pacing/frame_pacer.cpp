// Wall-clock frame pacer: one deadline in performance-counter ticks shared by every rate.
#include "frontend/frame_loop/pacing/frame_pacer.h"

#include "runtime/clock/host_clock.h"

extern "C" uint64_t frame_clock_frequency(void) { return 1000000000ull; }

extern "C" uint64_t frame_pacer_wait(uint64_t* pacer, double period_ms) {
    if (!pacer) return 0;
    const uint64_t frequency = frame_clock_frequency();
    const uint64_t period = uint64_t(period_ms / 1000.0 * double(frequency));
    const uint64_t now = psx_host_performance_counter();
    const uint64_t deadline = *pacer;
    uint64_t base = now;
    uint64_t waited = 0;
    if (deadline == 0 || (now > deadline && now - deadline >= 12 * period)) {
        base = now;  // hopelessly late or no schedule: resynchronise without waiting
    } else if (now < deadline) {
        waited = psx_host_wait_until(deadline, frequency, period);
        base = deadline;
    } else {
        base = deadline;  // a little late: run on until the schedule has caught up
    }
    *pacer = base + period;
    return waited;
}

extern "C" uint32_t frame_pacing_sleep_ms(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t cap) {
    if (deadline <= now || frequency == 0) return 0;
    uint64_t remaining = deadline - now;
    if (remaining > cap) remaining = cap;
    const uint64_t ms = remaining * 1000 / frequency;
    return ms < 2 ? 0 : uint32_t(ms - 1);
}
