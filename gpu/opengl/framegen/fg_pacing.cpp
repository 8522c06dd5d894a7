// Frame-generation pacing state of the renderer and what other threads read of it.
#include "gpu/opengl/framegen/fg_pacing.h"

#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_published.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "gpu/opengl/render_thread/render_ring.h"

namespace {

struct Pacing {
    FgSchedule schedule{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1, -1, 0, 0};
    FgBreaker breaker{};
    int breaker_method = -1;  // the method the breaker was set up for; -1 = never
    FgCeiling ceiling{};
    bool ceiling_ready = false;
    FgCost cost{};
    bool cost_ready = false;
    double match_s = 0.0;
};

Pacing s_p;
FgCounters s_counters;
FgPublished<FgCamFit> s_fit;
FgPublished<FgPlannerView> s_planner;
FgPublished<FgPlanTexts> s_texts;
std::atomic<int> s_flip_vblanks{1};
std::atomic<double> s_estimate{0.0};

template <class T>
void zero(std::atomic<T>& a) {
    a.store(0, std::memory_order_relaxed);
}

}  // namespace

FgSchedule* fg_schedule(void) { return &s_p.schedule; }

FgBreaker* fg_breaker(void) {
    const int method = gl_renderer_frame_generation_method();
    if (method != s_p.breaker_method) {
        s_p.breaker_method = method;
        if (method == 1) fg_breaker_init(&s_p.breaker, 0.1, 1.0, 1.0);
        else fg_breaker_init(&s_p.breaker, 0.5, 8.0, 2.0);
    }
    return &s_p.breaker;
}

FgCeiling* fg_ceiling(void) {
    if (!s_p.ceiling_ready) {
        fg_ceiling_init(&s_p.ceiling, 15, 2.0);
        s_p.ceiling_ready = true;
    }
    return &s_p.ceiling;
}

FgCost* fg_cost(void) {
    if (!s_p.cost_ready) {
        fg_cost_init(&s_p.cost, 2.0, 16.0);
        s_p.cost_ready = true;
    }
    s_p.cost.cap = gl_renderer_frame_generation_method() == 1 ? 1 : 0;
    return &s_p.cost;
}

void fg_trip(const char* reason) {
    const double now = double(rt_now_ns()) * 1e-9;
    FgBreaker* breaker = fg_breaker();
    if (reason[0] == 'g') s_counters.trips_late.fetch_add(1, std::memory_order_relaxed);
    else s_counters.trips_backed_up.fetch_add(1, std::memory_order_relaxed);
    fg_breaker_trip(breaker, reason, now);
    const FgSchedule& s = s_p.schedule;
    fg_ceiling_trip(fg_ceiling(), s.pending ? s.n : s.last_n, now);
    fg_planner_publish(now);
}

void fg_planner_publish(double now_s) {
    const FgBreaker* b = fg_breaker();
    FgCeiling* c = fg_ceiling();
    const FgCost* cost = fg_cost();
    s_estimate.store(cost->estimate, std::memory_order_relaxed);
    const FgSchedule& s = s_p.schedule;
    s_planner.publish({b->reopen, b->trips, b->reason, fg_ceiling_get(c, now_s), cost->estimate, cost->samples,
                       cost->cold_skipped, cost->probes, s.last_n, s.slots, s_p.match_s});
}

void fg_fit_time_note(double seconds) { s_p.match_s = seconds; }

void fg_flip_vblanks_set(int flips) { s_flip_vblanks.store(flips, std::memory_order_relaxed); }
int fg_flip_vblanks(void) { return s_flip_vblanks.load(std::memory_order_relaxed); }
double fg_generated_cost_s(void) { return s_estimate.load(std::memory_order_relaxed); }
double fg_swap_cost_s(void) { return gl_swap_time_average(); }

void fg_fit_publish(const FgCamFit* fit) { s_fit.publish(*fit); }
FgCamFit fg_fit_last(void) { return s_fit.read(); }
FgPlannerView fg_planner_last(void) { return s_planner.read(); }
void fg_plan_texts_publish(const FgPlanTexts* texts) { s_texts.publish(*texts); }
FgPlanTexts fg_plan_texts_last(void) { return s_texts.read(); }

FgCounters& fg_counters(void) { return s_counters; }

void fg_flushed_note(void) {
    const FgSchedule& s = s_p.schedule;
    if (s.pending && s.index <= s.n) s_counters.flushed.fetch_add(1, std::memory_order_relaxed);
}

void fg_schedule_first_present(void) {
    FgSchedule& s = s_p.schedule;
    s.seen = 0;
    s.dups = 0;
}

int fg_present_is_duplicate(int32_t x, int32_t y) {
    const FgSchedule& s = s_p.schedule;
    return s.seen && x == s.last_x && y == s.last_y;
}

void fg_pacing_reset(void) {
    s_p = Pacing{};
    FgCounters& c = s_counters;
    for (auto* a : {&c.generated, &c.real, &c.flips, &c.dups, &c.flushed, &c.not_planned, &c.np[0], &c.np[1],
                    &c.np[2], &c.np[3], &c.ignored_late, &c.ignored_bp, &c.end_ahead, &c.end_bp, &c.end_phase,
                    &c.skip_unplaced, &c.rejected, &c.last_generated_ns})
        zero(*a);
    for (auto* a : {&c.trips_late, &c.trips_backed_up, &c.trips_behind}) zero(*a);
    s_fit.publish(FgCamFit{});
    s_planner.publish(FgPlannerView{});
    s_texts.publish(FgPlanTexts{});
    s_flip_vblanks.store(1, std::memory_order_relaxed);
    s_estimate.store(0.0, std::memory_order_relaxed);
}
