// Render-pass planning as tables: phases from the source times, the budget, the cost model's
// warm-up median, average and re-probe interval, picture selection and the slot to write.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gpu/widescreen/views/ws_render_pass_plan.h"

namespace ws_render_pass_plan_test {

namespace {

std::vector<uint32_t> plan(const RenderPassPlanInput& in, uint32_t* wanted) {
    uint32_t out[16] = {};
    const uint32_t n = render_pass_plan_phases(&in, out, wanted);
    return std::vector<uint32_t>(out, out + n);
}

}  // namespace

TEST(RenderPassPlan, PhasesFromSourceTimes) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct Row {
        const char* label;
        RenderPassPlanInput in;
        uint32_t wanted;
        std::vector<uint32_t> phases;
    } rows[] = {
        {"all four fit", {10.1, 0.25, 10.0, 1.0, 0.0, -1.0, 16}, 4, {6554, 22938, 39322, 55706}},
        {"budget for two: evenly chosen", {10.1, 0.25, 10.0, 1.0, 1.0, 2.5, 16}, 4, {22938, 55706}},
        {"period equal to the interval: source moves past the window", {5.0, 1.0, 5.0, 1.0, 0.0, -1.0, 16}, 0, {}},
        {"source behind the window advances into it", {1.0, 0.5, 3.2, 1.0, 0.0, -1.0, 16}, 2, {19661, 52429}},
        {"a phase below 1/64 is skipped", {10.01, 0.5, 10.0, 1.0, 0.0, -1.0, 16}, 1, {33423}},
        {"max phases caps", {10.1, 0.25, 10.0, 1.0, 0.0, -1.0, 1}, 4, {39322}},
        {"zero budget with no estimate plans none", {10.1, 0.25, 10.0, 1.0, 0.0, 0.0, 16}, 4, {}},
        {"positive budget with no estimate plans one", {10.1, 0.25, 10.0, 1.0, 0.0, 0.5, 16}, 4, {39322}},
        {"budget below one pass", {10.1, 0.25, 10.0, 1.0, 2.0, 1.0, 16}, 4, {}},
        {"negative period refused", {10.1, -0.25, 10.0, 1.0, 0.0, -1.0, 16}, 0, {}},
        {"infinite interval refused", {10.1, 0.25, 10.0, inf, 0.0, -1.0, 16}, 0, {}},
        {"no phases allowed", {10.1, 0.25, 10.0, 1.0, 0.0, -1.0, 0}, 0, {}},
    };
    for (const Row& r : rows) {
        uint32_t wanted = 99;
        EXPECT_EQ(plan(r.in, &wanted), r.phases) << r.label;
        EXPECT_EQ(wanted, r.wanted) << r.label;
    }
}

TEST(RenderPassPlan, SixtyFourCandidatesSixteenPlanned) {
    // 100 source times inside the window: 64 are considered, at most 16 planned, evenly spread.
    const RenderPassPlanInput in{10.5, 1.0, 0.0, 100.0, 0.0, -1.0, 40};
    uint32_t wanted = 0;
    const std::vector<uint32_t> phases = plan(in, &wanted);
    EXPECT_EQ(wanted, 64u);
    ASSERT_EQ(phases.size(), 16u);
    // Index floor((j + 0.5) x 4) = 4j + 2: source time 4j + 12.5 over the interval of 100.
    for (uint32_t j = 0; j < 16; ++j)
        EXPECT_EQ(phases[j], uint32_t(std::floor((4.0 * j + 12.5) / 100.0 * 65536.0 + 0.5))) << j;
    uint32_t out[16];
    EXPECT_EQ(render_pass_plan_phases(nullptr, out, &wanted), 0u);
    EXPECT_EQ(render_pass_plan_phases(&in, nullptr, &wanted), 0u);
}

TEST(RenderPassPlan, Budget) {
    const struct Row {
        double load1, load2, cap, share, budget;
    } rows[] = {
        {2, 3, 10, 0.8, 4.0}, {2, 3, 3, 0.8, 3.0}, {-2, 3, 10, 0.5, 1.5},
        {2, 3, 10, 2.0, 5.0}, {2, 3, 0, 0.8, 0.0}, {2, 3, 10, 0.0, 0.0},
    };
    for (const Row& r : rows)
        EXPECT_DOUBLE_EQ(render_pass_budget(r.load1, r.load2, r.cap, r.share), r.budget)
            << r.load1 << " " << r.load2 << " " << r.cap << " " << r.share;
}

TEST(RenderPassPlan, CostModelWarmsUpOnTheMedianThenFollowsTheAverage) {
    RenderPassCostModel m{};
    render_pass_cost_add(&m, 0, 5.0);
    render_pass_cost_add(&m, 0, 1.0);
    EXPECT_EQ(render_pass_cost_estimate(&m), 0.0);
    render_pass_cost_add(&m, 0, -1.0);  // ignored
    render_pass_cost_add(&m, 0, std::nan(""));
    render_pass_cost_add(&m, 0, 3.0);
    EXPECT_EQ(render_pass_cost_estimate(&m), 3.0);
    render_pass_cost_add(&m, 0, 7.0);
    EXPECT_EQ(render_pass_cost_estimate(&m), 4.0);
    render_pass_cost_add(&m, 0, 0.0);  // a zero sample does not lower it
    EXPECT_EQ(render_pass_cost_estimate(&m), 4.0);
}

TEST(RenderPassPlan, ColdSamplesAreSkippedUntilEightInARow) {
    RenderPassCostModel m{};
    for (int i = 0; i < 8; ++i) render_pass_cost_add(&m, 1, 100.0);
    EXPECT_EQ(m.samples, 0u);
    render_pass_cost_add(&m, 1, 100.0);  // the ninth cold one is taken
    EXPECT_EQ(m.samples, 1u);
    EXPECT_EQ(m.cold_skipped, 0u);
}

TEST(RenderPassPlan, ReprobeIntervalDoublesTo960WhileTheCostDoesNotDrop) {
    RenderPassCostModel m{};
    for (int i = 0; i < 3; ++i) render_pass_cost_add(&m, 0, 2.0);
    std::vector<uint32_t> intervals;
    for (int round = 0; round < 7; ++round) {
        const uint32_t every = m.reprobe_every == 0 ? 30 : m.reprobe_every;
        for (uint32_t plan_index = 1; plan_index < every; ++plan_index) ASSERT_EQ(render_pass_cost_note_plan(&m), 0);
        ASSERT_EQ(render_pass_cost_note_plan(&m), 1) << round;
        EXPECT_EQ(render_pass_cost_estimate(&m), 0.0);  // planned once without the cost limit
        EXPECT_EQ(m.remembered, 2.0);
        for (int i = 0; i < 3; ++i) render_pass_cost_add(&m, 0, 2.0);
        intervals.push_back(m.reprobe_every);
    }
    EXPECT_EQ(intervals, (std::vector<uint32_t>{60, 120, 240, 480, 960, 960, 960}));
    // A re-probe that finds the cost at most three quarters of before goes back to 30.
    for (uint32_t i = 1; i < 960; ++i) render_pass_cost_note_plan(&m);
    ASSERT_EQ(render_pass_cost_note_plan(&m), 1);
    for (int i = 0; i < 3; ++i) render_pass_cost_add(&m, 0, 1.5);
    EXPECT_EQ(m.reprobe_every, 30u);
    EXPECT_EQ(m.remembered, 0.0);
}

TEST(RenderPassPlan, NoPlanCountsDuringWarmUp) {
    RenderPassCostModel m{};
    for (int i = 0; i < 100; ++i) EXPECT_EQ(render_pass_cost_note_plan(&m), 0);
    EXPECT_EQ(m.plans, 0u);
}

TEST(RenderPassPlan, MovingAverage) {
    EXPECT_EQ(render_pass_ema(0, 8), 8);
    EXPECT_EQ(render_pass_ema(4, 8), 5);
    EXPECT_EQ(render_pass_ema(4, std::numeric_limits<double>::infinity()), 4);
    EXPECT_EQ(render_pass_ema(-1, 3), 3);
}

TEST(RenderPassPlan, SelectionAroundATime) {
    const uint32_t p[] = {0, 16384, 32768, 65536};
    const struct Row {
        double x;
        int hold;
        uint32_t lower, upper;
        float weight;
    } rows[] = {
        {0.0, 0, 0, 0, 0.0f},        {0.25, 0, 1, 1, 0.0f},  // exactly a phase
        {0.375, 0, 1, 2, 0.5f},      {0.375, 1, 1, 1, 0.0f}, {0.25 + 0.25 / 512, 0, 1, 1, 0.0f},
        {0.5 - 0.25 / 512, 0, 2, 2, 0.0f}, {3.0, 0, 3, 3, 0.0f},
    };
    for (const Row& r : rows) {
        uint32_t lower = 9, upper = 9;
        float weight = -1;
        ASSERT_EQ(render_pass_gen_select_mode(p, 4, r.x, r.hold, &lower, &upper, &weight), 1) << r.x;
        EXPECT_EQ(lower, r.lower) << r.x;
        EXPECT_EQ(upper, r.upper) << r.x;
        EXPECT_FLOAT_EQ(weight, r.weight) << r.x;
    }
    uint32_t lower, upper;
    float weight;
    EXPECT_EQ(render_pass_gen_select(p, 4, 4.5, &lower, &upper, &weight), 0);
    EXPECT_EQ(render_pass_select(p, 4, 4.5, &lower, &upper, &weight), 1);
    EXPECT_EQ(lower, 3u);
    EXPECT_EQ(render_pass_gen_select(p, 0, 0.5, &lower, &upper, &weight), 0);
    // Equal phases never blend.
    const uint32_t equal[] = {100, 40000, 40000, 50000};
    ASSERT_EQ(render_pass_gen_select(equal, 4, 40001.0 / 65536, &lower, &upper, &weight), 1);
    EXPECT_EQ(lower, 2u);
    EXPECT_EQ(upper, 2u);
}

TEST(RenderPassPlan, SlotToWrite) {
    const uint64_t stamps[] = {7, 3, 5};
    const struct Row {
        int in_use;
        uint32_t mask;
        int count, slot;
    } rows[] = {
        {0, 0b001, 3, 1}, {1, 0b011, 3, 2}, {0, 0b111, 3, 1}, {1, 0b111, 3, 2}, {-1, 0b111, 3, 1},
        {0, 0b1, 1, -1},  {0, 0, 0, -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(render_pass_generation_write(r.in_use, r.mask, stamps, r.count), r.slot)
            << r.in_use << "/" << r.mask << "/" << r.count;
}

}  // namespace ws_render_pass_plan_test
