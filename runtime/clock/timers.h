// Root counters: the three 16-bit counters at 0x1F801100, 0x1F801110 and 0x1F801120.
#pragma once

#include <cstdint>

extern "C" {

extern uint64_t g_timer_irq_fired[3];  // interrupts raised by each counter

// Zeroes the three counters and their clock-source remainders, then reads PSX_TIMER1_MODEL and
// PSX_TIMER2_MODEL: a reference model cannot run until the raster comparison clock is built, so any
// value ends the process with status 4 and its one-line reason.
void timers_init(void);
// Count (+0), mode (+4, reading clears bits 11 and 12) or target (+8); 0 elsewhere.
uint32_t timers_read(uint32_t address);
// The poll skip's question about a counter register (device_service.h): for how many cycles from
// the devices' time loads of it keep answering `answer`, the last load's answer, and change
// nothing: a count until its next tick, a mode until the count next reaches its target or wraps, a
// target until the next event; 0 while a reference model counts.
uint32_t timers_poll_steady(uint32_t address, uint32_t answer);

// How a counter's count moves with time, for the poll skip: a load of the count at any devices'
// time t in [from, until) answers timers_count_at(motion, t), exactly as running to t would.
struct TimersCountMotion {
    uint64_t from;     // the devices' time the count and phase are at
    uint64_t until;    // the first devices' time at which the count reaches its target or wraps
                       // (UINT64_MAX while it stands still)
    uint64_t read_at;  // the devices' time of the count's last load
    uint32_t count;
    uint32_t phase;    // cycles counted toward the next tick of a divided source
    uint32_t divisor;  // cycles a tick; 0 while the count stands still
};
// For the count register at `address` (+0 of a counter): fills *out and returns 1; 0 while a
// reference model counts, counter 2 holds 0 after a reset at target, or for any other register.
int timers_count_motion(uint32_t address, TimersCountMotion* out);
// The count a load at devices' time t (from <= t < until) answers.
uint32_t timers_count_at(const TimersCountMotion* motion, uint64_t t);
void timers_write(uint32_t address, uint32_t value);
void timers_advance(uint32_t cycles);
// CPU cycles to the next interrupt of the counters whose line (4, 5, 6) is in the mask.
uint32_t timers_cycles_to_irq(uint32_t mask);
void timers_get_debug(int counter, uint32_t* count, uint32_t* target, uint32_t* mode, uint64_t* fired);
void timers_get_snapshot(uint16_t* counts, uint32_t* modes, uint16_t* targets, uint32_t* toggles,
                         uint32_t* remainders);
void timers_set_snapshot(const uint16_t* counts, const uint32_t* modes, const uint16_t* targets,
                         const uint32_t* toggles, const uint32_t* remainders);
// Whole-frame stepping kept for the interface; the runtime never calls it.
void timers_tick(uint32_t cycles);

}  // extern "C"
