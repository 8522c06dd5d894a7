// Reference root-counter models of counters 1 and 2: whether they run, and their state record.
#pragma once

#include <cstdint>

extern "C" {

struct TimersSourceState {
    // Counter 1.
    uint32_t t1_mode;
    uint32_t t1_count;
    uint32_t t1_target;
    int32_t t1_gate;            // 1 counting, 0 paused, -1 waiting for a vertical blank
    uint32_t t1_vblank_level;
    uint64_t t1_last_sync;      // last synchronised raster cycle
    // Counter 2.
    uint32_t t2_count;
    uint32_t t2_mode;
    uint32_t t2_target;
    uint32_t t2_phase;          // divide-by-8 phase
    uint32_t t2_fired;
    uint32_t t2_running;
    uint32_t t2_pending;        // cycles not yet counted
    uint32_t t2_deadline;       // cycles after the last flush
};

// Reads PSX_TIMER1_MODEL and PSX_TIMER2_MODEL (part of timers_init); a refused selection prints
// its line and ends the process with status 4.
void timers_source_select(void);
// Tests: the models on or off without the switches.
void timers_source_select_for_test(int timer1, int timer2);
// 1 when either model is on; the counter-1 model; the counter-2 model.
int timers_source_active(void);
int timers_source_raster_enabled(void);
int timers_source_timer2_enabled(void);
void timers_source_state_get(TimersSourceState* out);
void timers_source_state_set(const TimersSourceState* in);
// The power-on state (part of timers_init).
void timers_source_reset(void);

// Counter 1, from the raster clock: an event at a boundary cycle (type 1 a horizontal blank
// starts, type 2 the vertical-blank level changes to `level`), and the end of an advance.
void timers_source_raster_event(uint64_t cycle, uint32_t type, uint32_t level);
void timers_source_raster_finish(uint64_t cycle);
// 1 for a byte of counter 1's count register while the model counts horizontal blanks.
int timers_source_hblank_counter_read(uint32_t address);
// Counter 1's registers by offset (0 count, 4 mode, 8 target) while its model is on.
uint32_t timers_source_t1_read(uint32_t offset);
void timers_source_t1_write(uint32_t offset, uint32_t value);

// Counter 2: the pending cycles counted (before every root-counter access and at its deadline),
// an advance of the device service, the cycles it may advance before the next flush, registers.
void source_timer2_flush(void);
void timers_source_t2_advance(uint32_t cycles);
uint32_t timers_source_t2_cycles_to_flush(void);
uint32_t timers_source_t2_read(uint32_t offset);
void timers_source_t2_write(uint32_t offset, uint32_t value);
// "timer2_counter" flips bit 0 of counter 2's count (1); any other name 0.
int timers_source_perturb(const char* name);

}  // extern "C"
