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

// 1 when either model is on; neither can be selected until the raster comparison clock is built.
int timers_source_active(void);
void timers_source_state_get(TimersSourceState* out);
void timers_source_state_set(const TimersSourceState* in);
// The power-on state (part of timers_init).
void timers_source_reset(void);

}  // extern "C"
