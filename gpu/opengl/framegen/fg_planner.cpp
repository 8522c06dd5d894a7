// Frame-generation planner: plan and pacing arithmetic, cost estimator, ceiling and circuit breaker.
#include "gpu/opengl/framegen/fg_planner.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest refresh count per real frame that covers it to 0.985; 0 when none in 1..64 does.
int covering_slots(double period_s, double refresh_hz) {
    const double refreshes = period_s * refresh_hz;
    for (int i = 1; i <= 64; ++i)
        if (double(i) / refreshes >= 0.985) return i;
    return 0;
}

}  // namespace

int fg_slots(double period_s, double refresh_hz) {
    if (period_s <= 0.0 || refresh_hz <= 0.0) return 0;
    const int n = covering_slots(period_s, refresh_hz);
    return n != 0 ? n : 64;
}

double fg_plan_hz(double period_s, double refresh_hz) {
    if (period_s <= 0.0 || refresh_hz <= 0.0) return refresh_hz;
    const int n = covering_slots(period_s, refresh_hz);
    return double(n != 0 ? n : 64) / period_s;
}

int fg_plan(int ceiling, double period_s, double rate_hz, double real_cost_s, double gen_cost_s, double share) {
    if (period_s <= 0.0 || rate_hz <= 0.0 || ceiling < 1) return 0;
    const double slots = std::floor(period_s * rate_hz + 0.5);
    if (slots < 2.0) return 0;
    const int cap = std::min(int(slots) - 1, ceiling);
    const double spare = period_s * share - std::max(real_cost_s, 0.0);
    if (spare <= 0.0) return 0;
    if (gen_cost_s <= 0.0) return spare >= period_s * share / 3.0 ? 1 : 0;
    const double n = std::floor(spare / gen_cost_s);
    return n >= double(cap) ? cap : n <= 0.0 ? 0 : int(n);
}

double fg_step_s(int n, double period_s, double refresh_hz) {
    if (refresh_hz > 0.0) return 1.0 / refresh_hz;
    if (period_s > 0.0 && n > 0) return period_s / double(n + 1);
    return std::max(period_s, 0.0);
}

uint64_t fg_next_due(uint64_t previous_due, uint64_t now, uint64_t step) {
    if (previous_due != 0 && previous_due <= now && now - previous_due < step / 2) return previous_due + step;
    return now + step;
}

double fg_clock_phase(uint64_t elapsed, uint64_t step, uint64_t interval) {
    if (interval == 0) return 0.0;
    const double x = double(elapsed + step) / double(interval);
    return x < 0.985 ? x : 0.0;
}

void fg_breaker_init(FgBreaker* b, double initial, double maximum, double window) {
    *b = FgBreaker{};
    b->initial = initial;
    b->maximum = maximum;
    b->window = window;
    b->reopen = b->last_reopen = -1e30;
}

void fg_breaker_trip(FgBreaker* b, const char* reason, double now) {
    ++b->trips;
    b->reason = reason;
    if (b->reopen > now) return;
    if (b->backoff > 0.0 && now - b->last_reopen <= b->window) b->backoff = std::min(b->backoff * 2.0, b->maximum);
    else b->backoff = b->initial;
    b->reopen = b->last_reopen = now + b->backoff;
}

int fg_breaker_open(const FgBreaker* b, double now) { return now >= b->reopen ? 1 : 0; }

void fg_cost_init(FgCost* c, double holdoff_start, double holdoff_max) {
    *c = FgCost{};
    c->over_since = -1.0;
    c->holdoff = c->holdoff_start = holdoff_start;
    c->holdoff_max = holdoff_max;
}

void fg_cost_cold(FgCost* c, int n) { c->cold_left = std::max(c->cold_left, int32_t(n)); }

void fg_cost_add(FgCost* c, double sample, double budget) {
    if (!(sample > 0.0)) return;
    if (c->cold_left > 0) {
        --c->cold_left;
        ++c->cold_skipped;
        return;
    }
    ++c->samples;
    if (c->probe) {
        c->estimate = sample;
        c->probe = 0;
        if (budget > 0.0 && sample > budget) c->holdoff = std::min(c->holdoff * 2.0, c->holdoff_max);
        else c->holdoff = c->holdoff_start;
    } else if (c->estimate > 0.0) {
        if (c->cap && sample > 4.0 * c->estimate) sample = 4.0 * c->estimate;
        c->estimate = 0.8 * c->estimate + 0.2 * sample;
    } else {
        c->estimate = sample;
    }
    if (budget <= 0.0 || c->estimate <= budget) c->over_since = -1.0;
}

double fg_cost_estimate(FgCost* c, double now, double budget) {
    if (c->estimate <= 0.0) return 0.0;
    if (c->probe) {
        if (now - c->probe_start < c->holdoff) return c->estimate;
        c->probe = 0;  // the probe never came back: give up on it and count over budget from now
        c->over_since = now;
    }
    if (budget > 0.0 && c->estimate > budget) {
        if (c->over_since < 0.0) {
            c->over_since = now;
            return c->estimate;
        }
        if (now - c->over_since < c->holdoff) return c->estimate;
        c->probe = 1;
        c->over_since = c->probe_start = now;
        ++c->probes;
        return 0.0;
    }
    c->over_since = -1.0;
    return c->estimate;
}

void fg_ceiling_init(FgCeiling* c, int n, double interval) {
    c->ceiling = c->maximum = n;
    c->last = -1e30;
    c->interval = interval;
}

void fg_ceiling_trip(FgCeiling* c, int n, double now) {
    if (n < 1) return;
    const int m = std::max(n, 2);
    if (c->ceiling >= m) c->ceiling = m - 1;
    c->last = now;
}

int fg_ceiling_get(FgCeiling* c, double now) {
    while (c->ceiling < c->maximum && now - c->last >= c->interval) {
        ++c->ceiling;
        c->last = c->last < -1e29 ? now : c->last + c->interval;
    }
    return c->ceiling;
}
