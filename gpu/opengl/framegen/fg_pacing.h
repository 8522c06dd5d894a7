// Frame-generation pacing state of the renderer: the render thread's schedule, circuit breaker,
// ceiling and cost estimator, the trip routine, and the counters and records other threads read.
#pragma once

#include <atomic>
#include <cstdint>

#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_planner.h"

// The render thread's pacing state for the current real frame.
struct FgSchedule {
    int32_t pending;  // a composed real frame waits to be shown
    int32_t n, index;
    int32_t last_n, slots;
    uint64_t base, period, step, due;  // ns
    uint64_t bp_events;                // back-pressure events seen at the present record
    // The last new real frame: whether one was seen since the reset, its origin, the duplicate
    // presents since, and its flip period in vblanks.
    int32_t seen, last_x, last_y, dups, flips;
    // The captures of the planned frame and which one is replayed.
    int32_t older, newer, reference_older;
    // The guest draws into the newer capture's buffer again: the real picture that generated
    // frames start from is being overwritten.
    int32_t drawn_over;
};

// Why the last present record was not planned and why the last fit was rejected.
struct FgPlanTexts {
    char noplan_why[96];
    const char* reject_why;
};

// Counters of the planner, written by the render thread, read by the status from any thread.
struct FgCounters {
    std::atomic<uint64_t> generated, real, flips, dups, flushed, not_planned;
    std::atomic<uint64_t> np[4];  // breaker closed, render thread behind, held, plan of zero
    std::atomic<uint64_t> ignored_late, ignored_bp, end_ahead, end_bp, end_phase, skip_unplaced, rejected;
    std::atomic<uint32_t> trips_late, trips_backed_up, trips_behind;
    std::atomic<uint64_t> last_generated_ns;
};

// What the status reads of the breaker, the ceiling and the cost estimator, published whole.
struct FgPlannerView {
    double reopen;  // seconds of the render-thread clock
    uint32_t trips;
    const char* last_trip;
    int32_t ceiling;
    double estimate;
    uint32_t samples, cold, probes;
    int32_t last_n, slots;  // the last plan
    double match_s;         // duration of the last camera fit
};

// Render thread. The schedule, the breaker (initialised for the current method before use), the
// ceiling (15, 2 s) and the cost estimator (2 s, 16 s), each set up on first use.
FgSchedule* fg_schedule(void);
FgBreaker* fg_breaker(void);
FgCeiling* fg_ceiling(void);
FgCost* fg_cost(void);
// Trips the breaker and the ceiling: "guest late" counts as a late trip, any other reason as a
// backed-up queue. The ceiling drops by the pending frame's plan, else by the last plan.
void fg_trip(const char* reason);
// Publishes the breaker, ceiling, estimator, the last plan and the last fit's duration for other
// threads.
void fg_planner_publish(double now_s);
// The duration of the camera fit just made, published with the next fg_planner_publish.
void fg_fit_time_note(double seconds);
// The flip period of the last new real frame in vblanks, for other threads (fg_flip_vblanks).
void fg_flip_vblanks_set(int flips);
// Publishes a camera fit (render thread) and reads the last one published (any thread).
void fg_fit_publish(const FgCamFit* fit);
FgCamFit fg_fit_last(void);
FgPlannerView fg_planner_last(void);
void fg_plan_texts_publish(const FgPlanTexts* texts);
FgPlanTexts fg_plan_texts_last(void);

FgCounters& fg_counters(void);
// A new real frame arrives, or the context is handed over, while a real frame is held: counts
// "flushed" when some of its planned generated frames were not shown. The caller shows it.
void fg_flushed_note(void);
// The next present counts as the first: no real frame seen, no duplicates counted.
void fg_schedule_first_present(void);
// A present at (x, y) shows the origin of the last new real frame again.
int fg_present_is_duplicate(int32_t x, int32_t y);
// Back to the start: schedule, breaker, ceiling, estimator, counters and published records.
// Tests reset the pacing through it.
void fg_pacing_reset(void);
