// The renderer's pacing state: trips of the breaker and the ceiling by reason and plan, and the
// records other threads read, published whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/fg_published.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"

namespace fg_pacing_test {

namespace {

class FgPacing : public ::testing::Test {
protected:
    void SetUp() override { fg_pacing_reset(); }
    void TearDown() override {
        gl_renderer_set_frame_generation_method(0);
        fg_pacing_reset();
    }
};

TEST_F(FgPacing, TripsCountByReasonAndLowerTheCeilingByThePlan) {
    const struct {
        const char* reason;
        int pending, n, last_n;
        uint32_t late, backed_up;
        int ceiling;
    } trips[] = {
        {"guest late", 1, 5, 0, 1, 0, 4},       // the pending frame's plan
        {"queue backed up", 0, 9, 2, 1, 1, 1},  // no frame pending: the last plan
        {"guest late", 0, 3, 0, 2, 1, 1},       // nothing planned: the ceiling stays
    };
    for (const auto& t : trips) {
        FgSchedule* s = fg_schedule();
        s->pending = t.pending;
        s->n = t.n;
        s->last_n = t.last_n;
        fg_trip(t.reason);
        EXPECT_EQ(fg_counters().trips_late.load(), t.late) << t.reason;
        EXPECT_EQ(fg_counters().trips_backed_up.load(), t.backed_up) << t.reason;
        const FgPlannerView v = fg_planner_last();
        EXPECT_EQ(v.ceiling, t.ceiling) << t.reason;
        EXPECT_STREQ(v.last_trip, t.reason);
    }
    // Only the first trip found the breaker open; the others counted while it was closed.
    const FgPlannerView v = fg_planner_last();
    EXPECT_EQ(v.trips, 3u);
    EXPECT_DOUBLE_EQ(v.reopen, fg_breaker()->reopen);
    EXPECT_DOUBLE_EQ(fg_breaker()->backoff, 0.5) << "redraw starts at half a second";

    // A method change sets the breaker up afresh with the reprojection back-offs.
    gl_renderer_set_frame_generation_method(1);
    fg_trip("guest late");
    EXPECT_EQ(fg_breaker()->trips, 1u);
    EXPECT_DOUBLE_EQ(fg_breaker()->backoff, 0.1);
    EXPECT_EQ(fg_cost()->cap, 1u) << "reprojection caps samples";
}

TEST_F(FgPacing, TheCostEstimateReachesOtherThreadsWhenPublished) {
    EXPECT_EQ(fg_generated_cost_s(), 0.0);
    fg_cost_add(fg_cost(), 0.004, 0.01);
    EXPECT_EQ(fg_generated_cost_s(), 0.0) << "not published yet";
    fg_planner_publish(1.0);
    EXPECT_DOUBLE_EQ(fg_generated_cost_s(), 0.004);
    EXPECT_DOUBLE_EQ(fg_planner_last().estimate, 0.004);
    EXPECT_EQ(fg_planner_last().samples, 1u);
}

// A fit whose every member carries the same number: a torn copy mixes two numbers.
FgCamFit numbered(uint32_t i) {
    FgCamFit fit{};
    fit.prims = fit.view_count = fit.place_camera = fit.clamped = i;
    for (FgCamView& v : fit.views) {
        v.pairs = v.inliers = i;
        v.q[0] = v.t[2] = double(i);
    }
    return fit;
}

bool whole(const FgCamFit& fit) {
    const uint32_t i = fit.prims;
    bool ok = fit.view_count == i && fit.place_camera == i && fit.clamped == i;
    for (const FgCamView& v : fit.views) ok = ok && v.pairs == i && v.inliers == i && v.q[0] == i && v.t[2] == i;
    return ok;
}

TEST_F(FgPacing, ReadersNeverSeeATornFit) {
    std::atomic<bool> done{false};
    uint32_t torn = 0, reads = 0, last = 0;
    bool forward = true;
    std::thread reader([&] {
        while (!done.load()) {
            const FgCamFit fit = fg_fit_last();
            torn += whole(fit) ? 0 : 1;
            forward = forward && fit.prims >= last;
            last = fit.prims;
            ++reads;
        }
    });
    for (uint32_t i = 1; i <= 20000; ++i) {
        const FgCamFit fit = numbered(i);
        fg_fit_publish(&fit);
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0u) << "of " << reads << " reads";
    EXPECT_TRUE(forward);
    EXPECT_EQ(fg_fit_last().prims, 20000u);
}

}  // namespace

}  // namespace fg_pacing_test
