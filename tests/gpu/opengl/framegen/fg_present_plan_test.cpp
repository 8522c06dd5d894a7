// Frame-generation decisions on a clock the tests move: duplicates and flip periods, the pair checks,
// planning and its refusals, trips, and the idle tick's pacing of generated frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_present_plan.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/render_thread/render_ring.h"

namespace fg_present_plan_test {

namespace {

constexpr uint64_t kMs = 1000000;

// A captured frame of 40 triangles in one view, the camera stepping by (4, 0, -10) per frame.
struct Capture {
    std::vector<FgPrim> prims;
    FgCaptureSlot slot{};
    Capture(double shift) {
        const uint32_t area[4] = {0, 0, 319, 239};
        for (uint32_t n = 0; n < 40; ++n) {
            FgPrim p{};
            p.area_hash = fg_hash(2166136261u, area, 4);
            p.area[2] = 319, p.area[3] = 239;
            for (uint32_t v = 0; v < 3; ++v) {
                const double x = double(n % 8) * 70.0 - 280.0 + v * 20.0 - 4.0 * shift;
                const double y = double(n / 8) * 60.0 - 150.0 + (v == 2 ? 25.0 : 0.0);
                const double z = 900.0 + double(n * 37 % 300) + v * 5.0 + 10.0 * shift;
                p.key[v] = 3 * n + v + 1;
                p.source[3 * v] = float(x), p.source[3 * v + 1] = float(y), p.source[3 * v + 2] = float(z);
                p.source[9 + v] = 256.0f;
                p.x[v] = float(256.0 * x / z + 160.0);
                p.y[v] = float(256.0 * y / z + 120.0);
            }
            prims.push_back(p);
        }
        slot.prims = {prims.data(), uint32_t(prims.size()), uint32_t(prims.size())};
        slot.valid = 1;
        slot.display_w = 320, slot.display_h = 240, slot.scale = 1, slot.wide_width = 0;
    }
};

int g_real_shown = 0;
uint64_t g_now = 0;
void show_real() {
    ++g_real_shown;
    fg_real_shown(g_now);
}
const FgPresentHooks kHooks = {show_real, nullptr, nullptr};

class FgPresentPlan : public ::testing::Test {
protected:
    void SetUp() override {
        fg_pacing_reset();
        g_real_shown = 0;
        t0_ = rt_now_ns();
    }
    void TearDown() override { fg_pacing_reset(); }

    // A present at origin (x, 0) at t0 + at, 30 fps on a 120 Hz display, pairing the two captures.
    FgPresentIn present(int32_t x, uint64_t at) {
        FgPresentIn in{};
        in.x = x;
        in.now = t0_ + at;
        in.refresh_hz = 120.0;
        in.guest_hz = 30.0;
        in.real_cost_s = 0.005;
        in.swap_s = 0.0005;
        in.pair = 1;
        in.older = 0, in.newer = 1;
        in.older_slot = &older_.slot;
        in.newer_slot = &newer_.slot;
        return in;
    }
    int run(const FgPresentIn& in) {
        g_now = in.now;
        return fg_present_plan(&in, &kHooks);
    }

    uint64_t t0_ = 0;
    Capture older_{0.0}, newer_{1.0};
};

TEST_F(FgPresentPlan, DuplicatesAreCountedAndSetTheFlipPeriod) {
    const struct {
        int32_t x;
        int verdict;
        uint64_t dups;
        int flips;
    } steps[] = {
        {0, kFgPresentPlain, 0, 1},  // the first present after a reset: one vblank
        {0, kFgPresentPlain, 1, 1},
        {320, kFgPresentPlain, 1, 2},
        {320, kFgPresentPlain, 2, 2},
        {320, kFgPresentPlain, 3, 2},
        {320, kFgPresentPlain, 4, 2},
        {320, kFgPresentPlain, 5, 2},
        {0, kFgPresentPlain, 5, 4},  // five vblanks are capped at four
    };
    uint64_t at = 0;
    for (const auto& s : steps) {
        FgPresentIn in = present(s.x, at += 16 * kMs);
        in.pair = 0;
        EXPECT_EQ(run(in), s.verdict) << s.x;
        EXPECT_EQ(fg_counters().dups.load(), s.dups);
        EXPECT_EQ(fg_schedule()->flips, s.flips);
        EXPECT_EQ(fg_flip_vblanks(), s.flips) << "as other threads read it";
    }
    EXPECT_EQ(fg_counters().flips.load(), 3u);
}

TEST_F(FgPresentPlan, PairChecksSayWhyNothingIsPlanned) {
    const struct {
        const char* why;
        void (*spoil)(FgPresentIn&, FgCaptureSlot&, FgCaptureSlot&);
    } cases[] = {
        {"newer list is another buffer", [](FgPresentIn& in, FgCaptureSlot&, FgCaptureSlot&) { in.pair = 0; }},
        {"older list invalid", [](FgPresentIn&, FgCaptureSlot& o, FgCaptureSlot&) { o.valid = 0; }},
        {"newer list invalid", [](FgPresentIn&, FgCaptureSlot&, FgCaptureSlot& n) { n.valid = 0; }},
        {"display size changed 320x240@0,0 -> 256x240@64,0",
         [](FgPresentIn&, FgCaptureSlot&, FgCaptureSlot& n) { n.display_w = 256, n.display_x = 64; }},
        {"wide width changed", [](FgPresentIn&, FgCaptureSlot&, FgCaptureSlot& n) { n.wide_width = 426; }},
        {"no scale", [](FgPresentIn&, FgCaptureSlot& o, FgCaptureSlot&) { o.scale = 0; }},
        {"", [](FgPresentIn&, FgCaptureSlot&, FgCaptureSlot&) {}},
    };
    uint64_t at = 0;
    int32_t x = 0;
    for (const auto& c : cases) {
        Capture older(0.0), newer(1.0);
        FgPresentIn in = present(x ^= 320, at += 100 * kMs);
        in.older_slot = &older.slot;
        in.newer_slot = &newer.slot;
        c.spoil(in, older.slot, newer.slot);
        const int verdict = run(in);
        EXPECT_EQ(verdict, c.why[0] ? kFgPresentPlain : kFgPresentPlanned) << c.why;
        EXPECT_EQ(std::string(fg_plan_texts_last().noplan_why), c.why);
        if (c.why[0]) { EXPECT_EQ(fg_schedule()->last_n, 0) << c.why; }
    }
}

TEST_F(FgPresentPlan, PlansFromSpareTimeAndCountsEachRefusal) {
    // No cost estimate yet: one generated frame while a third of the share is spare.
    ASSERT_EQ(run(present(0, 0)), kFgPresentPlanned);
    const FgSchedule& s = *fg_schedule();
    EXPECT_EQ(s.n, 1);
    EXPECT_EQ(s.slots, 4);
    EXPECT_EQ(s.step, uint64_t(1e9 / 120.0));
    EXPECT_EQ(s.due, t0_);
    EXPECT_EQ(s.pending, 1);
    EXPECT_EQ(fg_fit_last().ok, 1);
    EXPECT_EQ(fg_fit_last().views[0].pairs, 120u);

    // A new frame flushes the held one; forced generation plans slots - 1.
    FgPresentIn forced = present(320, 40 * kMs);
    forced.forced = 1;
    ASSERT_EQ(run(forced), kFgPresentPlanned);
    EXPECT_EQ(g_real_shown, 1);
    EXPECT_EQ(fg_counters().flushed.load(), 1u);
    EXPECT_EQ(s.n, 3);

    const struct {
        const char* name;
        int np;
        uint64_t count;  // of that cause so far
        void (*set)(FgPresentIn&);
    } refusals[] = {
        {"behind", 1, 1, [](FgPresentIn& in) { in.behind = 1; }},
        {"held", 2, 1, [](FgPresentIn& in) { in.hold_until = in.now + 1; }},
        {"60 Hz display", 3, 1, [](FgPresentIn& in) { in.refresh_hz = 60.0, in.guest_hz = 59.94; }},
        {"no spare time", 3, 2, [](FgPresentIn& in) { in.real_cost_s = 0.03; }},
    };
    uint64_t at = 40 * kMs;
    int32_t x = 320;
    for (const auto& r : refusals) {
        FgPresentIn in = present(x ^= 320, at += 40 * kMs);
        r.set(in);
        EXPECT_EQ(run(in), kFgPresentPlain) << r.name;
        EXPECT_EQ(fg_counters().np[r.np].load(), r.count) << r.name;
    }
    // The breaker trips at the render thread's clock and stays closed for half a second.
    fg_trip("guest late");
    FgPresentIn closed = present(x ^= 320, rt_now_ns() - t0_ + 100 * kMs);
    EXPECT_EQ(run(closed), kFgPresentPlain);
    EXPECT_EQ(fg_counters().np[0].load(), 1u);
    EXPECT_EQ(fg_counters().not_planned.load(), 5u);
}

// Generated frames measured dearer than the time a real frame leaves: the cost estimator refuses
// each plan (a plan of zero while the breaker stays open) until it has been over budget for its
// hold-off, when it lets one frame through to measure again.
TEST_F(FgPresentPlan, ADearCostEstimateRefusesToPlanUntilItsProbe) {
    static double sample_s = 0.0;  // handed to the estimator at the next present
    const FgPresentHooks hooks = {show_real,
                                  [](double budget) {
                                      fg_cost_add(fg_cost(), sample_s, budget);
                                      sample_s = 0.0;
                                  },
                                  nullptr};
    const auto status = [] {
        char text[4096];
        gl_renderer_frame_gen_json(text, sizeof text);
        return std::string(text);
    };
    const auto has = [](const std::string& json, const char* member) {
        return json.find(member) != std::string::npos;
    };
    const struct {
        uint64_t at_ms;
        double sample_s;
        int verdict;
        const char *not_planned, *np, *last_n, *probes;
    } presents[] = {
        // 25 ms per generated frame where 22.8 ms are spare in a 30 fps frame.
        {0, 0.025, kFgPresentPlain, "\"not_planned\":1,", "\"np\":[0,0,0,1]", "\"last_n\":0,", "\"gen_probes\":0,"},
        {1000, 0.0, kFgPresentPlain, "\"not_planned\":2,", "\"np\":[0,0,0,2]", "\"last_n\":0,", "\"gen_probes\":0,"},
        {2100, 0.0, kFgPresentPlanned, "\"not_planned\":2,", "\"np\":[0,0,0,2]", "\"last_n\":1,", "\"gen_probes\":1,"},
    };
    int32_t x = 320;
    for (const auto& p : presents) {
        SCOPED_TRACE(p.at_ms);
        sample_s = p.sample_s;
        FgPresentIn in = present(x ^= 320, p.at_ms * kMs);
        g_now = in.now;
        EXPECT_EQ(fg_present_plan(&in, &hooks), p.verdict);
        const std::string json = status();
        for (const char* member : {p.not_planned, p.np, p.last_n, p.probes, "\"breaker_s\":0.00,", "\"trips\":0,",
                                   "\"gen_ms\":25.000,", "\"gen_samples\":1,"})
            EXPECT_TRUE(has(json, member)) << member << " in " << json;
    }
}

TEST_F(FgPresentPlan, ATrialPlacementThroughGeometryIsRejected) {
    // The camera backed away by 100 since the older frame: a triangle 40 deep in the newer frame was
    // behind the older camera, and half-way it lies behind the in-between one.
    Capture older(0.0), newer(0.0);
    for (int v = 0; v < 3; ++v) newer.prims[0].source[3 * v + 2] = 40.0f;
    older.prims = newer.prims;
    older.slot.prims.items = older.prims.data();
    for (FgPrim& p : older.prims)
        for (int v = 0; v < 3; ++v) p.source[3 * v + 2] -= 100.0f;
    FgPresentIn in = present(0, 0);
    in.method = 1;
    in.older_slot = &older.slot;
    in.newer_slot = &newer.slot;
    EXPECT_EQ(run(in), kFgPresentPlain);
    EXPECT_EQ(fg_counters().rejected.load(), 1u);
    EXPECT_STREQ(fg_plan_texts_last().reject_why, "camera passes through geometry");
}

TEST_F(FgPresentPlan, LateGuestsAndWaitingTripOnlyAfterRecentGeneration) {
    const struct {
        const char* name;
        bool recent;
        int late, method;
        double last_cpu, wait;
        uint32_t trips_late, trips_backed_up;
        uint64_t ignored_late, ignored_bp;
    } cases[] = {
        {"late, recent", true, 1, 0, 0.0, 0.0, 1, 0, 0, 0},
        {"late, nothing generated lately", false, 1, 0, 0.0, 0.0, 0, 0, 1, 0},
        {"late, cheap reprojection", true, 1, 1, 0.002, 0.0, 0, 0, 1, 0},
        {"late, dear reprojection", true, 1, 1, 0.004, 0.0, 1, 0, 0, 0},
        {"waited a quarter period, recent", true, 0, 0, 0.0, 0.009, 0, 1, 0, 0},
        {"waited a quarter period", false, 0, 0, 0.0, 0.009, 0, 0, 0, 1},
        {"waited a little", true, 0, 0, 0.0, 0.001, 0, 0, 0, 1},
    };
    for (const auto& c : cases) {
        fg_pacing_reset();
        FgPresentIn in = present(0, 10000 * kMs);
        in.pair = 0;
        in.guest_late = c.late;
        in.method = c.method;
        in.last_sample_cpu_s = c.last_cpu;
        in.wait_s = c.wait;
        if (c.recent) fg_counters().last_generated_ns = in.now - 100 * kMs;
        run(in);
        EXPECT_EQ(fg_counters().trips_late.load(), c.trips_late) << c.name;
        EXPECT_EQ(fg_counters().trips_backed_up.load(), c.trips_backed_up) << c.name;
        EXPECT_EQ(fg_counters().ignored_late.load(), c.ignored_late) << c.name;
        EXPECT_EQ(fg_counters().ignored_bp.load(), c.ignored_bp) << c.name;
    }
}

TEST_F(FgPresentPlan, TheTickShowsGeneratedFramesOneRefreshApartThenTheRealFrame) {
    FgPresentIn in = present(0, 0);
    in.forced = 1;
    ASSERT_EQ(run(in), kFgPresentPlanned);
    const uint64_t step = fg_schedule()->step, t = t0_;
    const struct {
        uint64_t now;
        int action;
        double phase;
    } ticks[] = {
        {t, kFgTickBuild, 0.25},
        {t + kMs, kFgTickWait, 0.0},
        {t + step, kFgTickBuild, 0.5},
        {t + 2 * step + kMs, kFgTickBuild, 0.78},  // (elapsed + step) / period
        {t + 3 * step, kFgTickShowReal, 0.0},
    };
    for (const auto& k : ticks) {
        const FgTickOut out = fg_tick_plan(k.now, 0, 0, 0);
        ASSERT_EQ(out.action, k.action) << (k.now - t);
        if (out.action == kFgTickWait) { EXPECT_EQ(out.due, t + step); }
        if (out.action == kFgTickBuild) {
            EXPECT_NEAR(out.phase, k.phase, 1e-3);
            fg_tick_done(k.now, 1);
        }
        if (out.action == kFgTickShowReal) fg_real_shown(k.now);
    }
    EXPECT_EQ(fg_counters().generated.load(), 3u);
    EXPECT_EQ(fg_counters().real.load(), 1u);
    EXPECT_EQ(fg_tick_plan(t + 4 * step, 0, 0, 0).action, kFgTickIdle);
}

TEST_F(FgPresentPlan, OnceTheGuestDrawsIntoTheNewerBufferTheRealFrameIsShownAtTheNextRefresh) {
    FgPresentIn in = present(0, 0);
    in.forced = 1;
    ASSERT_EQ(run(in), kFgPresentPlanned);
    const uint64_t step = fg_schedule()->step, t = t0_;
    ASSERT_EQ(fg_tick_plan(t, 0, 0, 0).action, kFgTickBuild);
    fg_tick_done(t, 1);
    fg_schedule()->drawn_over = 1;
    const FgTickOut wait = fg_tick_plan(t + kMs, 0, 0, 0);
    EXPECT_EQ(wait.action, kFgTickWait);
    EXPECT_EQ(wait.due, t + step);
    EXPECT_EQ(fg_tick_plan(t + step, 0, 0, 0).action, kFgTickShowReal);
    EXPECT_EQ(fg_counters().flushed.load(), 1u);
    fg_real_shown(t + step);
    // The next planned frame generates again.
    in = present(256, 33 * kMs);
    in.forced = 1;
    ASSERT_EQ(run(in), kFgPresentPlanned);
    EXPECT_EQ(fg_schedule()->drawn_over, 0);
    EXPECT_EQ(fg_tick_plan(in.now, 0, 0, 0).action, kFgTickBuild);
}

TEST_F(FgPresentPlan, TheTickEndsEarlyWhenTimeRunsOutOrTheQueueFills) {
    const struct {
        const char* name;
        uint64_t late;
        int ahead;
        uint64_t bp;
        int end;  // 0 phase, 1 ahead, 2 back-pressure
    } cases[] = {
        {"the interval is over", 33 * kMs, 0, 0, 0},
        {"a frame queued behind", 0, 1, 0, 1},
        {"the producer waited", 0, 0, 1, 2},
    };
    for (const auto& c : cases) {
        fg_pacing_reset();
        FgPresentIn in = present(0, 0);
        in.forced = 1;
        ASSERT_EQ(run(in), kFgPresentPlanned);
        const FgTickOut out = fg_tick_plan(t0_ + c.late, c.ahead, c.bp, 0);
        EXPECT_EQ(out.action, kFgTickShowReal) << c.name;
        const FgCounters& k = fg_counters();
        EXPECT_EQ(k.end_phase.load(), c.end == 0 ? 1u : 0u) << c.name;
        EXPECT_EQ(k.end_ahead.load(), c.end == 1 ? 1u : 0u) << c.name;
        EXPECT_EQ(k.end_bp.load(), c.end == 2 ? 1u : 0u) << c.name;
        EXPECT_EQ(k.flushed.load(), 1u) << c.name;
    }
}

}  // namespace

}  // namespace fg_present_plan_test
