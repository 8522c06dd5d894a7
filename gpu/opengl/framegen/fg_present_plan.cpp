// Frame-generation decisions at present records and in the render thread's idle tick.
#include "gpu/opengl/framegen/fg_present_plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_planner.h"

namespace {

constexpr double kShare = 0.85;
constexpr uint64_t kRecentNs = 500000000;  // generation counts as recent for half a second

// Placement work of the trial placement, kept between frames.
std::vector<FgPlaceState> s_place;
std::vector<float> s_x, s_y;
// The fit of the planned real frame, kept for its generated frames.
FgCamFit s_fit{};

bool recent(uint64_t now) {
    const uint64_t last = fg_counters().last_generated_ns.load(std::memory_order_relaxed);
    return last != 0 && now >= last && now - last < kRecentNs;
}

void ceiling_trip(double now_s) {
    const FgSchedule& s = *fg_schedule();
    fg_ceiling_trip(fg_ceiling(), s.pending ? s.n : s.last_n, now_s);
}

void bump(std::atomic<uint64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

// The pair checks; an empty text when the captures can be generated from.
void pair_check(const FgPresentIn& in, char* why, size_t size) {
    why[0] = '\0';
    const FgCaptureSlot* older = in.older_slot;
    const FgCaptureSlot* newer = in.newer_slot;
    if (!in.pair) std::snprintf(why, size, "newer list is another buffer");
    else if (older == nullptr || !older->valid) std::snprintf(why, size, "older list invalid");
    else if (newer == nullptr || !newer->valid) std::snprintf(why, size, "newer list invalid");
    else if (older->display_w != newer->display_w || older->display_h != newer->display_h)
        std::snprintf(why, size, "display size changed %dx%d@%d,%d -> %dx%d@%d,%d", older->display_w, older->display_h,
                      older->display_x, older->display_y, newer->display_w, newer->display_h, newer->display_x,
                      newer->display_y);
    else if (older->wide_width != newer->wide_width) std::snprintf(why, size, "wide width changed");
    else if (older->scale < 1) std::snprintf(why, size, "no scale");
}

}  // namespace

int fg_present_plan(const FgPresentIn* in, const FgPresentHooks* hooks) {
    FgSchedule& s = *fg_schedule();
    FgCounters& c = fg_counters();
    const double now_s = double(in->now) * 1e-9;

    if (fg_present_is_duplicate(in->x, in->y)) {
        bump(c.dups);
        ++s.dups;
        return s.pending ? kFgPresentSkip : kFgPresentPlain;
    }
    if (s.pending) {
        fg_flushed_note();
        hooks->show_real();
    }
    bump(c.flips);
    s.flips = s.seen ? std::min(1 + s.dups, 4) : 1;
    fg_flip_vblanks_set(s.flips);
    s.seen = 1;
    s.dups = 0;
    s.last_x = in->x;
    s.last_y = in->y;

    const bool was_recent = recent(in->now);
    if (in->guest_late) {
        // A cheap reprojected frame does not make the guest late.
        if (was_recent && !(in->method == 1 && in->last_sample_cpu_s < 0.003)) fg_trip("guest late");
        else bump(c.ignored_late);
    }
    const double guest = in->guest_hz > 1.0 ? in->guest_hz : 59.94;
    if (in->wait_s > double(s.flips) / 4.0 / guest) {
        if (was_recent) fg_trip("queue backed up");
        else bump(c.ignored_bp);
    } else if (in->wait_s > 0.0) {
        bump(c.ignored_bp);
    }
    if (was_recent && in->behind) {
        c.trips_behind.fetch_add(1, std::memory_order_relaxed);
        ceiling_trip(now_s);
    }

    const double period = double(s.flips) / guest;
    s.slots = fg_slots(period, in->refresh_hz);
    const double budget = kShare * period - in->real_cost_s * s.flips - 2.0 * in->swap_s;
    if (hooks->collect_samples) hooks->collect_samples(budget);

    FgPlanTexts texts{};
    pair_check(*in, texts.noplan_why, sizeof texts.noplan_why);
    texts.reject_why = fg_plan_texts_last().reject_why;
    if (texts.noplan_why[0] != '\0') {
        s.last_n = 0;
        fg_plan_texts_publish(&texts);
        fg_planner_publish(now_s);
        return kFgPresentPlain;
    }
    const FgCaptureSlot* older = in->older_slot;
    const FgCaptureSlot* newer = in->newer_slot;
    if (hooks->surfaces_ready) hooks->surfaces_ready(newer->wide);

    int n = 0;
    if (in->forced) {
        n = std::max(s.slots - 1, 1);
    } else {
        int np = -1;
        if (!fg_breaker_open(fg_breaker(), now_s)) np = 0;
        else if (in->behind) np = 1;
        else if (in->now < in->hold_until) np = 2;
        else {
            const double estimate = fg_cost_estimate(fg_cost(), now_s, budget);
            n = fg_plan(fg_ceiling_get(fg_ceiling(), now_s), period, fg_plan_hz(period, in->refresh_hz),
                        in->real_cost_s * s.flips + in->swap_s, estimate > 0.0 ? estimate + in->swap_s : 0.0, kShare);
            if (n == 0) np = 3;
        }
        if (np >= 0) {
            bump(c.not_planned);
            bump(c.np[np]);
            s.last_n = 0;
            fg_plan_texts_publish(&texts);
            fg_planner_publish(now_s);
            return kFgPresentPlain;
        }
    }

    s.last_n = n;
    const size_t vertices = 3 * size_t(std::max(older->prims.count, newer->prims.count));
    if (s_place.size() < vertices) {
        s_place.resize(vertices);
        s_x.resize(vertices);
        s_y.resize(vertices);
    }
    FgCamFit fit{};
    int reference_older = 0;
    const auto fit_start = std::chrono::steady_clock::now();
    const int fitted = fg_fit_frames(older, newer, in->method, n, &fit,
                                     s_place.data(), s_x.data(), s_y.data(), &reference_older);
    fg_fit_time_note(std::chrono::duration<double>(std::chrono::steady_clock::now() - fit_start).count());
    fg_fit_publish(&fit);
    if (!fitted && !in->forced) {
        bump(c.rejected);
        texts.reject_why = fit.reason;
        s.last_n = 0;
        fg_plan_texts_publish(&texts);
        fg_planner_publish(now_s);
        return kFgPresentPlain;
    }
    fg_plan_texts_publish(&texts);
    fg_planner_publish(now_s);

    s_fit = fit;
    s.n = n;
    s.index = 1;
    s.base = in->now;
    s.period = uint64_t(period * 1e9);
    s.step = uint64_t(fg_step_s(n, period, in->refresh_hz) * 1e9);
    if (s.due < s.base || s.due > s.base + s.step) s.due = s.base;
    s.older = in->older;
    s.newer = in->newer;
    s.reference_older = reference_older;
    s.bp_events = in->bp_events;
    s.drawn_over = 0;
    s.pending = 1;
    return kFgPresentPlanned;
}

const FgCamFit* fg_plan_fit(void) { return &s_fit; }
const FgPlaceState* fg_plan_place(void) { return s_place.data(); }
size_t fg_plan_place_count(void) { return s_place.size(); }

FgTickOut fg_tick_plan(uint64_t now, int frames_ahead, uint64_t bp_events, int forced) {
    FgSchedule& s = *fg_schedule();
    FgCounters& c = fg_counters();
    if (!s.pending) return {kFgTickIdle, 0, 0.0};
    const bool unchanged = bp_events == s.bp_events;
    if (forced || (frames_ahead == 0 && unchanged)) {
        if (now < s.due) return {kFgTickWait, s.due, 0.0};
        if (s.index > s.n) return {kFgTickShowReal, 0, 0.0};
        // The guest draws its next frame into the newer frame's buffer: no picture to start from.
        if (s.drawn_over) {
            bump(c.flushed);
            return {kFgTickShowReal, 0, 0.0};
        }
        const double phase = fg_clock_phase(now - s.base, s.step, s.period);
        if (phase == 0.0) {
            bump(c.flushed);
            bump(c.end_phase);
            return {kFgTickShowReal, 0, 0.0};
        }
        return {kFgTickBuild, 0, phase};
    }
    if (unchanged && frames_ahead > 1 && recent(now)) {
        c.trips_behind.fetch_add(1, std::memory_order_relaxed);
        ceiling_trip(double(now) * 1e-9);
    }
    if (s.index <= s.n) {
        bump(unchanged ? c.end_ahead : c.end_bp);
        bump(c.flushed);
    }
    s.bp_events = bp_events;
    return {kFgTickShowReal, 0, 0.0};
}

uint64_t fg_tick_done(uint64_t now, int shown) {
    FgSchedule& s = *fg_schedule();
    if (shown) {
        bump(fg_counters().generated);
        fg_counters().last_generated_ns.store(now, std::memory_order_relaxed);
    }
    ++s.index;
    s.due = fg_next_due(s.due, now, s.step);
    return s.due;
}

void fg_real_shown(uint64_t now) {
    FgSchedule& s = *fg_schedule();
    bump(fg_counters().real);
    s.pending = 0;
    s.due = fg_next_due(s.due, now, s.step);
}

const FgPlaceState* fg_present_place(uint32_t* count) {
    if (count != nullptr) *count = uint32_t(s_place.size());
    return s_place.empty() ? nullptr : s_place.data();
}
