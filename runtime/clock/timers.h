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
