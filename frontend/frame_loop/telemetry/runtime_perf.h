// Runtime performance accounting (PSX_RUNTIME_PERF_DIAG): where host time goes between and during
// vblanks, a bench-window line and a periodic cadence line. Off by default: one flag test a vblank.
#pragma once

#include <cstdint>

extern "C" {

enum {
    RUNTIME_PERF_GUEST = 0,
    RUNTIME_PERF_PACER = 1,
    RUNTIME_PERF_CANONICAL = 2,
    RUNTIME_PERF_AUTOCAPTURE = 3,
    RUNTIME_PERF_PROVIDER_POLL = 4,
    RUNTIME_PERF_COUNT = 5
};

// First vblank: reads PSX_RUNTIME_PERF_DIAG, PSX_RUNTIME_PERF_DIAG_MS and PSX_BENCH_WINDOW.
void runtime_perf_first_vblank(void);
// Adds ticks to an accumulator while accounting is on.
void runtime_perf_add(int which, uint64_t ticks);
// A timed section: begin gives the counter (0 when off); end adds the time since, unless the
// clock went backwards.
uint64_t runtime_perf_section_begin(void);
void runtime_perf_section_end(int which, uint64_t start);
// Every vblank, at the start of the body: guest work since the previous body's end, the bench
// window's start snapshot and the cadence line.
void runtime_perf_frame_start(uint64_t frame);
// At every exit from the body: the end-of-body time and the bench window's line.
void runtime_perf_frame_end(uint64_t frame);
// Back to the start state (tests).
void runtime_perf_reset(void);

}  // extern "C"
