// Frame-generation planner: how many generated frames fit into a real frame's period, when each is
// due, and the cost estimator, ceiling and circuit breaker that limit them. Render thread only.
#pragma once

#include <cstdint>

// Display refreshes per real frame of `period_s`: 0 when either argument is not positive, else the
// smallest n in 1..64 with n / (period x refresh) >= 0.985, 64 when none is.
int fg_slots(double period_s, double refresh_hz);
// The present rate a plan can use: that n (64 when none) per period; the refresh rate itself when
// either argument is not positive.
double fg_plan_hz(double period_s, double refresh_hz);
// Generated frames to show before the next real frame; 0..min(slots - 1, ceiling). Without a cost
// (gen_cost <= 0) one frame is tried while a third of the share is spare.
int fg_plan(int ceiling, double period_s, double rate_hz, double real_cost_s, double gen_cost_s, double share);
// Seconds between shown frames.
double fg_step_s(int n, double period_s, double refresh_hz);
// The next due time in ns: one step after `previous_due` while that was at most half a step ago,
// else one step after `now`.
uint64_t fg_next_due(uint64_t previous_due, uint64_t now, uint64_t step);
// Fraction of the real interval that the next shown frame stands for; 0 once it reaches 0.985 or
// without an interval.
double fg_clock_phase(uint64_t elapsed, uint64_t step, uint64_t interval);

struct FgBreaker {
    double reopen;   // generation may run from this time on
    double backoff;  // current back-off
    double last_reopen;
    double initial, maximum, window;
    uint32_t trips;
    const char* reason;
};
void fg_breaker_init(FgBreaker* b, double initial, double maximum, double window);
// A trip while closed only counts; otherwise the back-off doubles (to the maximum) when the last
// reopen lies within the window, else restarts at the initial value.
void fg_breaker_trip(FgBreaker* b, const char* reason, double now);
int fg_breaker_open(const FgBreaker* b, double now);

struct FgCost {
    double estimate;  // seconds; 0 = none yet
    uint32_t samples, cold_skipped, probes;
    int32_t cold_left;
    uint32_t probe;
    double over_since;  // -1 while not over budget
    double probe_start;
    double holdoff, holdoff_start, holdoff_max;
    uint32_t cap;  // cut samples above 4 x the estimate
};
void fg_cost_init(FgCost* c, double holdoff_start, double holdoff_max);
// The next `n` samples are skipped (never lowers a larger count).
void fg_cost_cold(FgCost* c, int n);
void fg_cost_add(FgCost* c, double sample, double budget);
// The estimate to plan with at `now`; 0 when there is none, or once when the estimate stayed over the
// budget for the hold-off and a probe starts.
double fg_cost_estimate(FgCost* c, double now, double budget);

struct FgCeiling {
    int32_t ceiling, maximum;
    double last;  // time of the last trip or recovery step
    double interval;
};
void fg_ceiling_init(FgCeiling* c, int n, double interval);
// A trip with `n` planned frames leaves at most max(n, 2) - 1; n < 1 changes nothing.
void fg_ceiling_trip(FgCeiling* c, int n, double now);
// The ceiling at `now`, climbing back one per full interval since the last trip or step.
int fg_ceiling_get(FgCeiling* c, double now);
