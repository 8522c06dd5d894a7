// The window swap of the OpenGL present: vsync watchdog, swap-time average and the swap-gap
// histogram (PSX_PRESENT_TIMING).
#pragma once

#include <cstdint>

enum { kSwapHistogramBuckets = 64 };

// The performance counter in nanoseconds (counter x 10^9 / frequency, in double arithmetic).
uint64_t host_now_ns_rthf(void);
// Swaps the window and watches vsync.
void gl_window_swap(void);
// What the front end is told, from whichever thread swaps: each window swap (its result, 1
// swapped) for the video telemetry, and once that the watchdog switched driver vsync off.
void gl_window_swap_set_reports(void (*swap_done)(int result), void (*vsync_disabled)(void));
// A swap of `ms` whole milliseconds with vsync requested (or not): 1 when it is the third slow swap
// (over 250 ms) of the run and vsync should go off.
int swap_watchdog_note(uint64_t ms, int vsync);
// Vsync went off: the message, the front end is told, and the watchdog stops for the run.
void swap_watchdog_disabled(void);
// One swap seen by the watchdog: on the third slow swap `set_interval` (0) is asked for and, when it
// succeeds (returns 0), vsync is disabled for the run and 1 is returned; a refusal is retried on the
// next slow swap.
int swap_watchdog_step(uint64_t ms, int vsync, int (*set_interval)(int));
// 1 once the watchdog switched vsync off: later swap-interval requests are stored as 0.
int swap_watchdog_vsync_off(void);
// The histogram switch as PSX_PRESENT_TIMING gives it (on when it begins with "1"); read once on the
// first swap unless configured first.
void swap_timing_configure(const char* value);
// Counts a gap between swaps (the last bucket takes 63 ms and more).
void swap_histogram_note(uint64_t gap_ms);
uint64_t swap_histogram_bucket(int index);
// Render-thread swap seconds: 0.9 x average + 0.1 x seconds, or the seconds when none yet.
void swap_average_note(double seconds);
double gl_swap_time_average(void);
// Nanoseconds the render thread spent in swaps since the start of the run (render thread only).
uint64_t gl_swap_render_ns(void);
// Window swaps since the start of the run, from any thread.
uint64_t gl_swap_count(void);
// An interpolated pair present of `ns` nanoseconds, its swap included: the present without its swap
// and one more present go into the host ledger while dynamic resolution is on.
void gl_swap_ledger_pair_present(uint64_t ns);
// A wait of `ns` nanoseconds for an interpolated present's output time: into the host ledger while
// dynamic resolution is on; returns `ns`.
uint64_t gl_swap_ledger_wait(uint64_t ns);
// Back to the start of a run.
// Tests reset the swap state through it.
void swap_state_reset(void);

// "\"measured\":M,\"gap_ms\":[c0,...,c63]": M 1 while the swap gaps are counted; returns its
// length, or -1 with the buffer left empty when it does not fit (0 without a buffer).
extern "C" int gl_renderer_swap_timing_json(char* buffer, int size);
