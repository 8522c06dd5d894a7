// Frame-generation planner: slots, plan, step, due times and phase; the circuit breaker, the ceiling,
// and the cost estimator, on a clock the tests move.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/opengl/framegen/fg_planner.h"

namespace fg_planner_test {

namespace {

TEST(FgPlanner, SlotsAndPlanRateUseTheCoverageRule) {
    const struct {
        const char* name;
        double period, refresh;
        int slots;
        double plan_hz;
    } cases[] = {
        {"60 Hz display, 59.94 Hz guest, one vblank", 1.0 / 59.94, 60.0, 1, 59.94},
        {"120 Hz display, two vblanks at 59.94", 2.0 / 59.94, 120.0, 4, 4 * 59.94 / 2.0},
        {"30 fps on 120 Hz", 1.0 / 30.0, 120.0, 4, 120.0},
        // 3.9 refreshes: 4 / 3.9 covers, 3 / 3.9 = 0.77 does not.
        {"just under four refreshes", 3.9 / 120.0, 120.0, 4, 4 / (3.9 / 120.0)},
        // 0.985 exactly covers: 1 / (1 / 0.985).
        {"0.985 covers", 1.0 / 0.985 / 100.0, 100.0, 1, 0.985 * 100.0},
        {"stops at 64", 1.0, 1000.0, 64, 64.0},
        {"period 0", 0.0, 120.0, 0, 120.0},
        {"refresh 0", 0.03, 0.0, 0, 0.0},
        {"negative period", -0.5, 60.0, 0, 60.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fg_slots(c.period, c.refresh), c.slots) << c.name;
        EXPECT_NEAR(fg_plan_hz(c.period, c.refresh), c.plan_hz, 1e-6) << c.name;
    }
}

TEST(FgPlanner, PlanFitsGeneratedFramesIntoTheSpareShare) {
    const double p30 = 1.0 / 30.0;  // 120 Hz display: 4 slots
    const struct {
        const char* name;
        int ceiling;
        double period, rate, real_cost, gen_cost, share;
        int n;
    } cases[] = {
        {"one slot", 15, 1.0 / 59.94, 59.94, 0.001, 0.001, 0.85, 0},
        {"120 Hz, cheap frames: slots - 1", 15, p30, 120.0, 0.002, 0.001, 0.85, 3},
        {"ceiling limits", 2, p30, 120.0, 0.002, 0.001, 0.85, 2},
        {"ceiling 0", 0, p30, 120.0, 0.002, 0.001, 0.85, 0},
        {"spare / cost", 15, p30, 120.0, 0.010, 0.008, 0.85, 2},  // (0.02833 - 0.01) / 0.008 = 2.29
        {"real frame eats the share", 15, p30, 120.0, 0.0284, 0.0001, 0.85, 0},
        {"cost above spare", 15, p30, 120.0, 0.02, 0.01, 0.85, 0},
        // No estimate: one frame while a third of period x share is spare, whatever the ceiling.
        {"no estimate, a third spare", 1, p30, 120.0, p30 * 0.85 * 2.0 / 3.0 - 1e-9, 0.0, 0.85, 1},
        {"no estimate, less than a third", 15, p30, 120.0, p30 * 0.85 * 2.0 / 3.0 + 1e-6, 0.0, 0.85, 0},
        {"negative real cost counts as 0", 15, p30, 120.0, -1.0, 0.01, 0.85, 2},
        {"period 0", 15, 0.0, 120.0, 0.0, 0.001, 0.85, 0},
        {"rate 0", 15, p30, 0.0, 0.0, 0.001, 0.85, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fg_plan(c.ceiling, c.period, c.rate, c.real_cost, c.gen_cost, c.share), c.n) << c.name;
}

TEST(FgPlanner, StepDueTimesAndPhase) {
    EXPECT_DOUBLE_EQ(fg_step_s(3, 0.1, 120.0), 1.0 / 120.0);
    EXPECT_DOUBLE_EQ(fg_step_s(3, 0.1, 0.0), 0.025);
    EXPECT_DOUBLE_EQ(fg_step_s(0, 0.1, 0.0), 0.1);
    EXPECT_DOUBLE_EQ(fg_step_s(0, -0.1, 0.0), 0.0);

    const struct {
        const char* name;
        uint64_t previous, now, step, due;
    } dues[] = {
        {"no previous", 0, 1000, 100, 1100},
        {"previous in the future", 2000, 1000, 100, 1100},
        {"previous just past", 1000, 1049, 100, 1100},
        {"half a step past restarts", 1000, 1050, 100, 1150},
        {"long past", 1000, 5000, 100, 5100},
        {"exactly due", 1000, 1000, 100, 1100},
    };
    for (const auto& c : dues) EXPECT_EQ(fg_next_due(c.previous, c.now, c.step), c.due) << c.name;

    EXPECT_DOUBLE_EQ(fg_clock_phase(0, 25, 100), 0.25);
    EXPECT_DOUBLE_EQ(fg_clock_phase(73, 25, 100), 0.98);
    EXPECT_EQ(fg_clock_phase(75, 25, 100), 0.0);  // 1.0
    EXPECT_EQ(fg_clock_phase(1970 - 250, 250, 2000), 0.0);  // exactly 0.985
    EXPECT_EQ(fg_clock_phase(10, 25, 0), 0.0);
}

TEST(FgPlanner, BreakerBacksOffDoublingWithinTheWindow) {
    FgBreaker b;
    fg_breaker_init(&b, 0.5, 8.0, 2.0);
    EXPECT_TRUE(fg_breaker_open(&b, -1e20));
    // Each trip comes just after the breaker reopened.
    std::vector<double> backoffs;
    double now = 100.0;
    for (int i = 0; i < 6; ++i) {
        fg_breaker_trip(&b, "guest late", now);
        backoffs.push_back(b.reopen - now);
        EXPECT_FALSE(fg_breaker_open(&b, b.reopen - 1e-6));
        now = b.reopen + 0.01;
        EXPECT_TRUE(fg_breaker_open(&b, b.reopen));
    }
    EXPECT_EQ(backoffs, (std::vector<double>{0.5, 1, 2, 4, 8, 8}));

    // A trip while closed counts and keeps its reason, nothing more.
    fg_breaker_trip(&b, "queue backed up", now);
    const double reopen = b.reopen;
    fg_breaker_trip(&b, "guest late", now + 1.0);
    EXPECT_EQ(b.reopen, reopen);
    EXPECT_EQ(b.trips, 8u);
    EXPECT_STREQ(b.reason, "guest late");

    // More than the window after the last reopen: back to the initial back-off.
    fg_breaker_trip(&b, "guest late", reopen + 2.5);
    EXPECT_DOUBLE_EQ(b.reopen, reopen + 3.0);
}

TEST(FgPlanner, CeilingDropsOnTripsAndClimbsBackPerInterval) {
    const struct {
        const char* name;
        int planned, ceiling;
    } trips[] = {{"five planned", 5, 4}, {"two planned", 2, 1}, {"one planned", 1, 1}, {"fifteen planned", 15, 14}};
    for (const auto& c : trips) {
        FgCeiling ceiling;
        fg_ceiling_init(&ceiling, 15, 2.0);
        fg_ceiling_trip(&ceiling, c.planned, 10.0);
        EXPECT_EQ(fg_ceiling_get(&ceiling, 10.0), c.ceiling) << c.name;
    }

    FgCeiling ceiling;
    fg_ceiling_init(&ceiling, 15, 2.0);
    fg_ceiling_trip(&ceiling, 0, 10.0);  // nothing planned: nothing changes, the time is not stamped
    EXPECT_EQ(ceiling.last, -1e30);
    fg_ceiling_trip(&ceiling, 5, 10.0);
    fg_ceiling_trip(&ceiling, 8, 11.0);  // above the ceiling: stamps the time only
    EXPECT_EQ(fg_ceiling_get(&ceiling, 11.0), 4);
    EXPECT_EQ(fg_ceiling_get(&ceiling, 12.99), 4);
    EXPECT_EQ(fg_ceiling_get(&ceiling, 13.0), 5);
    EXPECT_EQ(fg_ceiling_get(&ceiling, 18.5), 7);  // steps at 15 and 17
    EXPECT_EQ(fg_ceiling_get(&ceiling, 1000.0), 15);
}

TEST(FgPlanner, CostEstimatorBlendsSkipsColdSamplesAndProbes) {
    FgCost c;
    fg_cost_init(&c, 2.0, 16.0);
    EXPECT_EQ(fg_cost_estimate(&c, 0.0, 0.01), 0.0);
    fg_cost_add(&c, 0.0, 0.01);  // not positive: ignored
    fg_cost_add(&c, 0.004, 0.01);
    EXPECT_DOUBLE_EQ(c.estimate, 0.004);
    fg_cost_add(&c, 0.009, 0.01);
    EXPECT_DOUBLE_EQ(c.estimate, 0.8 * 0.004 + 0.2 * 0.009);
    fg_cost_cold(&c, 2);
    fg_cost_cold(&c, 1);  // never lowers
    fg_cost_add(&c, 0.5, 0.01);
    fg_cost_add(&c, 0.5, 0.01);
    EXPECT_EQ(c.cold_skipped, 2u);
    EXPECT_EQ(c.samples, 2u);
    EXPECT_DOUBLE_EQ(c.estimate, 0.8 * 0.004 + 0.2 * 0.009);

    // The cap cuts a sample above 4 x the estimate (reprojection only).
    FgCost capped;
    fg_cost_init(&capped, 2.0, 16.0);
    capped.cap = 1;
    fg_cost_add(&capped, 0.001, 0.01);
    fg_cost_add(&capped, 0.1, 0.01);
    EXPECT_DOUBLE_EQ(capped.estimate, 0.8 * 0.001 + 0.2 * 0.004);

    // Over budget: the estimate holds for the hold-off, then 0 once (a probe); a probe that stays
    // over budget doubles the hold-off up to 16 s.
    FgCost p;
    fg_cost_init(&p, 2.0, 16.0);
    fg_cost_add(&p, 0.02, 0.01);
    const double budget = 0.01;
    double now = 50.0;
    std::vector<double> holdoffs;
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(fg_cost_estimate(&p, now, budget), 0.02) << i;
        EXPECT_DOUBLE_EQ(fg_cost_estimate(&p, now + p.holdoff - 0.001, budget), 0.02) << i;
        EXPECT_EQ(fg_cost_estimate(&p, now + p.holdoff, budget), 0.0) << i;
        EXPECT_EQ(p.probes, uint32_t(i + 1));
        EXPECT_DOUBLE_EQ(fg_cost_estimate(&p, now + p.holdoff + 0.5, budget), 0.02) << "probe in flight";
        now += p.holdoff;
        fg_cost_add(&p, 0.02, budget);
        holdoffs.push_back(p.holdoff);
    }
    EXPECT_EQ(holdoffs, (std::vector<double>{4, 8, 16, 16, 16}));
    // A probe under budget returns the hold-off to its start and clears the over-budget time.
    p.over_since = -1.0;
    fg_cost_estimate(&p, now, budget);
    fg_cost_estimate(&p, now + 16.0, budget);
    fg_cost_add(&p, 0.005, budget);
    EXPECT_DOUBLE_EQ(p.holdoff, 2.0);
    EXPECT_DOUBLE_EQ(p.over_since, -1.0);
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&p, now + 100.0, budget), 0.005);
}

TEST(FgPlanner, ProbeThatNeverReturnsIsAbandonedAfterTheHoldOff) {
    FgCost c;
    fg_cost_init(&c, 2.0, 16.0);
    fg_cost_add(&c, 0.02, 0.01);
    fg_cost_estimate(&c, 0.0, 0.01);
    ASSERT_EQ(fg_cost_estimate(&c, 2.0, 0.01), 0.0);
    ASSERT_EQ(c.probe, 1u);
    // No sample came back: the estimate stands again and over-budget time restarts.
    EXPECT_DOUBLE_EQ(fg_cost_estimate(&c, 4.0, 0.01), 0.02);
    EXPECT_EQ(c.probe, 0u);
    EXPECT_DOUBLE_EQ(c.over_since, 4.0);
}

}  // namespace

}  // namespace fg_planner_test
