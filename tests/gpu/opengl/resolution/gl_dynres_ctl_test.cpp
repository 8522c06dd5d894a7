// The two dynamic-resolution controllers driven by scripted frame-time samples: down steps and
// their targets, holds and gaps, ineffective steps (undo and the two-strike rule) with their
// doubling blocks, relapse back-off and forgiveness, headroom and the fast descent.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gpu/opengl/resolution/gl_dynres_ctl.h"

namespace gl_dynres_ctl_test {

namespace {

constexpr double kBudget = 0.05;  // ten samples close a resolution window (0.5 s)

// Feeds one resolution window at the load, `late` of its samples late; returns the level.
struct ResDriver {
    DynresController c;
    double now = 100.0;
    // Stops early when the level changes inside the window (an up step).
    int window(double load, int late = 0) {
        const int before = c.level;
        const uint64_t closed = c.windows;
        for (int i = 0; i < 100 && c.windows == closed; ++i) {
            const double interval = i < late ? kBudget * 1.2 : kBudget;
            now += interval;
            const DynresSample s{kBudget, interval, load * kBudget, 0};
            if (dynres_sample(&c, &s, now) != before) break;
        }
        return c.level;
    }
    void windows(double load, double seconds, int late = 0) {
        const double end = now + seconds;
        while (now < end) window(load, late);
    }
};

TEST(DynresController, PredictionFollowsTheScaledShare) {
    DynresController c;
    dynres_init(&c, nullptr, 1, 8, 4);
    EXPECT_NEAR(dynres_predict(&c, 4, 3, 1.0), 0.7375, 1e-12);
    EXPECT_NEAR(dynres_predict(&c, 0, 3, 0.6), 0.6, 1e-12);
    dynres_init(&c, nullptr, 9, 40, 50);
    EXPECT_EQ(c.ceiling, 32);
    EXPECT_EQ(c.floor, 9);
    EXPECT_EQ(c.level, 32);
    EXPECT_STREQ(c.last_reason, "start");
}

TEST(DynresController, DownStepsFromWindowsOfLoad) {
    struct Window {
        double load;
        int late;
    };
    struct Case {
        const char* name;
        int floor, ceiling, start;
        std::vector<Window> windows;
        int want;
        const char* reason;
    };
    const Case cases[] = {
        {"0.95 after 0.93 without late frames", 1, 8, 4, {{0.93, 0}, {0.95, 0}}, 3, "busy for two windows"},
        {"0.95 alone", 1, 8, 4, {{0.95, 0}}, 4, "start"},
        {"0.9 with two late frames", 1, 8, 4, {{0.9, 2}}, 3, "busy with late frames"},
        {"0.9 with one late frame", 1, 8, 4, {{0.9, 1}}, 4, "start"},
        {"load 1.0 targets the level predicting 0.8", 1, 8, 4, {{1.0, 2}}, 3, "busy with late frames"},
        {"load 2.0 falls to the floor", 2, 8, 4, {{2.0, 2}}, 2, "busy with late frames"},
        {"load 1.4 skips levels", 1, 8, 8, {{1.4, 2}}, 4, "busy with late frames"},
        {"floor equals ceiling", 3, 3, 3, {{2.0, 4}, {2.0, 4}, {2.0, 4}}, 3, "start"},
        {"0.85 is not over budget", 1, 8, 4, {{0.85, 2}, {0.85, 2}}, 4, "start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResDriver d;
        dynres_init(&d.c, nullptr, c.floor, c.ceiling, c.start);
        int level = c.start;
        for (const Window& w : c.windows) level = d.window(w.load, w.late);
        EXPECT_EQ(level, c.want);
        EXPECT_EQ(d.c.level, c.want);
        EXPECT_STREQ(d.c.last_reason, c.reason);
    }
}

TEST(DynresController, DownStepsAreSpacedUnlessLateFramesBurst) {
    ResDriver d;
    dynres_init(&d.c, nullptr, 1, 16, 16);
    d.window(1.2, 2);
    EXPECT_EQ(d.c.level, 10);  // 16 -> the highest level predicting at most 0.8
    d.window(0.95, 2);         // the first window after the step is not judged
    d.window(0.95, 2);         // an effective step, over budget again, but 1 s after it
    EXPECT_EQ(d.c.level, 10);
    EXPECT_EQ(d.c.downs, 1u);
    d.window(0.95, 6);  // a burst of late frames lifts the spacing
    EXPECT_EQ(d.c.downs, 2u);
    EXPECT_LT(d.c.level, 10);
}

TEST(DynresController, AGapHoldsForASecond) {
    ResDriver d;
    dynres_init(&d.c, nullptr, 1, 8, 4);
    d.now += 1.0;
    const DynresSample gap{kBudget, 5 * kBudget, 0.01, 0};
    EXPECT_EQ(dynres_sample(&d.c, &gap, d.now), 4);
    EXPECT_STREQ(d.c.last_reason, "gap");
    EXPECT_DOUBLE_EQ(d.c.hold_until, d.now + 1.0);
    const uint64_t windows = d.c.windows;
    const double hold_end = d.c.hold_until;
    while (d.now + kBudget < hold_end) {
        d.now += kBudget;
        const DynresSample s{kBudget, kBudget * 1.5, 2.0 * kBudget, 0};
        EXPECT_EQ(dynres_sample(&d.c, &s, d.now), 4);
    }
    EXPECT_EQ(d.c.windows, windows);
    // Discarded samples change nothing either.
    d.now = hold_end + 0.01;
    for (int i = 0; i < 40; ++i) {
        d.now += kBudget;
        const DynresSample s{kBudget, kBudget * 1.5, 2.0 * kBudget, 1};
        EXPECT_EQ(dynres_sample(&d.c, &s, d.now), 4);
    }
    EXPECT_EQ(d.c.windows, windows);
}

TEST(DynresController, IneffectiveDownStepsAreUndoneAndBlockedDoubling) {
    ResDriver d;
    dynres_init(&d.c, nullptr, 1, 4, 4);
    struct Round {
        double block;
    };
    for (const Round r : {Round{30.0}, Round{60.0}, Round{120.0}}) {
        SCOPED_TRACE(r.block);
        const uint64_t downs = d.c.downs;
        while (d.c.downs == downs) d.window(1.0, 2);  // waits out an earlier block
        EXPECT_EQ(d.c.level, 3);
        d.window(1.0, 2);  // not judged
        d.window(1.0, 2);  // no drop in load
        EXPECT_STREQ(d.c.last_reason, "down step did not lower the load (not resolution-bound)");
        EXPECT_NEAR(d.c.down_blocked_until - d.now, r.block, 1e-9);
        const double undo_due = d.now + 1.0;
        while (d.c.level == 3) d.window(1.0, 2);
        EXPECT_GE(d.now, undo_due);
        EXPECT_LT(d.now, undo_due + 0.6);
        EXPECT_EQ(d.c.level, 4);
        EXPECT_STREQ(d.c.last_reason, "undo");
    }
    EXPECT_EQ(d.c.undos, 3u);
    // After 300 s without a block the first duration applies again.
    d.windows(0.5, 320.0);
    const uint64_t downs = d.c.downs;
    while (d.c.downs == downs) d.window(1.0, 2);
    d.window(1.0, 2);
    d.window(1.0, 2);
    EXPECT_NEAR(d.c.down_blocked_until - d.now, 30.0, 1e-9);
}

TEST(DynresController, RelapsesBlockTheWayBackUpDoublingUntilForgiven) {
    ResDriver d;
    dynres_init(&d.c, nullptr, 1, 4, 3);
    for (double block : {10.0, 20.0, 40.0}) {
        SCOPED_TRACE(block);
        const uint64_t ups = d.c.ups;
        while (d.c.ups == ups) d.window(0.3);
        ASSERT_EQ(d.c.level, 4);
        EXPECT_STREQ(d.c.last_reason, "headroom");
        while (d.c.level == 4) d.window(1.0, 2);
        EXPECT_NEAR(dynres_up_blocked_s(&d.c, 4, d.now), block, 1e-9);
    }
    EXPECT_EQ(d.c.relapses, 3u);
    // A minute at the level resets its block.
    const uint64_t ups = d.c.ups;
    while (d.c.ups == ups) d.window(0.3);
    d.windows(0.3, 61.0);
    while (d.c.level == 4) d.window(1.0, 2);
    EXPECT_EQ(dynres_up_blocked_s(&d.c, 4, d.now), 0.0);
    EXPECT_EQ(d.c.relapses, 3u);
    EXPECT_EQ(dynres_up_blocked_s(&d.c, 33, d.now), 0.0);
    EXPECT_EQ(dynres_up_blocked_s(&d.c, -1, d.now), 0.0);
}

TEST(DynresController, UpStepNeedsHeadroomAndSlack) {
    ResDriver d;
    dynres_init(&d.c, nullptr, 1, 8, 2);
    for (int i = 0; i < 6; ++i) d.window(0.3);  // 3 s of headroom
    ASSERT_TRUE(d.c.up_ready);
    EXPECT_EQ(d.c.level, 2);
    d.now += kBudget;
    const DynresSample tight{kBudget, kBudget, kBudget - 0.001, 0};  // 1 ms of slack < 4 ms step cost
    EXPECT_EQ(dynres_sample(&d.c, &tight, d.now), 2);
    d.now += kBudget;
    const DynresSample slack{kBudget, kBudget, 0.3 * kBudget, 0};
    EXPECT_EQ(dynres_sample(&d.c, &slack, d.now), 3);
    EXPECT_EQ(d.c.ups, 1u);
    // A late window resets the headroom.
    for (int i = 0; i < 5; ++i) d.window(0.3);
    d.window(0.3, 1);
    EXPECT_EQ(d.c.headroom, 0.0);
    dynres_note_step_cost(&d.c, 0.014);
    EXPECT_NEAR(d.c.step_cost, 0.004 + 0.3 * 0.010, 1e-12);
}

TEST(DynresController, ForceAndHold) {
    ResDriver d;
    dynres_init(&d.c, nullptr, 2, 8, 8);
    EXPECT_EQ(dynres_force(&d.c, 1), 2);
    EXPECT_STREQ(d.c.last_reason, "forced");
    d.windows(2.0, 5.0, 5);
    EXPECT_EQ(d.c.level, 2);
    EXPECT_EQ(dynres_force(&d.c, 0), 2);
    EXPECT_STREQ(d.c.last_reason, "force released");
    dynres_hold(&d.c, d.now, 2.0);
    const double end = d.now + 2.0;
    while (d.now + kBudget < end) {
        d.now += kBudget;
        const DynresSample s{kBudget, kBudget, 2.0 * kBudget, 0};
        EXPECT_EQ(dynres_sample(&d.c, &s, d.now), 2);
    }
    EXPECT_EQ(d.c.windows, 0u);
    EXPECT_EQ(d.c.win_samples, 0);
}

constexpr double kRtBudget = 0.025;  // ten samples close a render-thread window (0.25 s)

struct RtDriver {
    DynrtController c;
    double now = 100.0;
    // One window: every sample finishes `frames` frames at the load, with back-pressure share bp.
    int window(double load, double bp = 0.0, int frames = 1, double interval = kRtBudget) {
        const uint64_t closed = c.windows;
        int level = c.level;
        for (int i = 0; i < 100 && c.windows == closed; ++i) {
            now += interval;
            const DynrtSample s{kRtBudget, interval, frames, load * kRtBudget * frames, bp * interval, 0, 0.0};
            level = dynrt_sample(&c, &s, now);
        }
        return level;
    }
};

DynrtParams no_descent() {
    DynrtParams p;
    dynrt_default_params(&p);
    p.descent_window = 0.0;
    return p;
}

TEST(DynrtController, OverBudgetWindows) {
    struct Window {
        double load, bp;
        int frames;
        double interval;
    };
    struct Case {
        const char* name;
        bool descent;
        int start;
        std::vector<Window> windows;
        int want;
        const char* reason;
    };
    const Case cases[] = {
        {"queue full steps at once", false, 4, {{0.5, 0.06, 1, kRtBudget}}, 3, "queue full (render thread behind)"},
        {"0.9 once waits", false, 4, {{0.9, 0, 1, kRtBudget}}, 4, "start"},
        {"0.9 twice steps", false, 4, {{0.9, 0, 1, kRtBudget}, {0.9, 0, 1, kRtBudget}}, 3, "render cost over budget"},
        {"1.05 steps at once", false, 4, {{1.05, 0, 1, kRtBudget}}, 3, "render cost over the interval"},
        {"thin window changes nothing", false, 4, {{2.0, 0, 0, kRtBudget}}, 4, "start"},
        {"guest-bound never steps", false, 4, {{1.04, 0, 1, 0.03}, {1.04, 0, 1, 0.03}}, 4, "guest-bound (no step)"},
        {"at the floor", false, 1, {{1.2, 0, 1, kRtBudget}}, 1, "over budget at the floor"},
        {"fast descent from 8 to 4", true, 8, {{2.0, 0, 1, kRtBudget}}, 4, "fast descent (predicted from area)"},
        {"descent target not below one step", true, 4, {{0.86, 0.0, 1, kRtBudget}, {0.86, 0.0, 1, kRtBudget}}, 3,
         "render cost over budget"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtDriver d;
        DynrtParams p = no_descent();
        if (c.descent) dynrt_default_params(&p);
        dynrt_init(&d.c, &p, 1, 8, c.start);
        for (const Window& w : c.windows) d.window(w.load, w.bp, w.frames, w.interval);
        EXPECT_EQ(d.c.level, c.want);
        EXPECT_STREQ(d.c.last_reason, c.reason);
    }
}

TEST(DynrtController, CountersOfThinAndGuestBoundWindows) {
    RtDriver d;
    dynrt_init(&d.c, nullptr, 1, 8, 4);
    d.window(2.0, 0, 0);
    EXPECT_EQ(d.c.thin_windows, 1u);
    EXPECT_EQ(d.c.windows, 1u);
    EXPECT_EQ(d.c.level, 4);
    d.window(1.04, 0, 1, 0.03);
    EXPECT_EQ(d.c.guest_bound_windows, 1u);
    EXPECT_EQ(d.c.guest_bound, 1);
    EXPECT_EQ(d.c.over, 0);
    EXPECT_EQ(dynrt_descent_target(&d.c, 8, 2.0), 4);
    EXPECT_EQ(dynrt_descent_target(&d.c, 8, 100.0), 1);
}

TEST(DynrtController, TwoIneffectiveDownStepsAreUndoneAndBlockDoubling) {
    RtDriver d;
    const DynrtParams p = no_descent();
    dynrt_init(&d.c, &p, 1, 8, 4);
    for (double block : {20.0, 40.0}) {
        SCOPED_TRACE(block);
        const uint64_t downs = d.c.downs;
        while (d.c.downs == downs) d.window(1.05);
        EXPECT_EQ(d.c.level, 3);
        d.window(1.05);  // not judged
        d.window(1.05);  // first strike; judged again: steps down once more
        EXPECT_EQ(d.c.level, 2);
        d.window(1.05);  // not judged
        d.window(1.05);  // second strike: back before the first step
        EXPECT_EQ(d.c.level, 4);
        EXPECT_STREQ(d.c.last_reason, "two down steps did not lower the cost: undone, down steps blocked");
        EXPECT_NEAR(d.c.down_blocked_until - d.now, block, 1e-9);
    }
    EXPECT_EQ(d.c.undos, 2u);
}

TEST(DynrtController, AStrikeIsForgottenAfterTwoSecondsWithoutASecondStep) {
    RtDriver d;
    const DynrtParams p = no_descent();
    dynrt_init(&d.c, &p, 1, 8, 4);
    d.window(1.05);
    ASSERT_EQ(d.c.level, 3);
    d.window(0.95);  // not judged
    d.window(0.95);  // removed less than predicted: one strike; over budget once, no step yet
    ASSERT_EQ(d.c.strike, 1);
    ASSERT_EQ(d.c.level, 3);
    for (int i = 0; i < 12; ++i) d.window(0.5);  // 3 s without a step
    EXPECT_EQ(d.c.strike, 0);
    d.window(1.05);
    ASSERT_EQ(d.c.level, 2);
    d.window(1.05);  // not judged
    d.window(1.05);  // a fresh strike, not a pair with the old one: no undo, no block
    EXPECT_EQ(d.c.undos, 0u);
    EXPECT_EQ(d.c.level, 1);
    EXPECT_LE(d.c.down_blocked_until, d.now);
}

TEST(DynrtController, AnEffectiveStepClearsTheStrikeAndLearnsTheShare) {
    RtDriver d;
    const DynrtParams p = no_descent();
    dynrt_init(&d.c, &p, 1, 8, 4);
    d.window(1.05);
    ASSERT_EQ(d.c.level, 3);
    d.window(0.5);
    d.window(0.5);
    EXPECT_EQ(d.c.strike, 0);
    EXPECT_EQ(d.c.level, 3);
    // ratio (0.5/1.05 - 1) / (9/16 - 1) = 1.197 -> 0.95; s = 0.8 + 0.3 x 0.15
    EXPECT_NEAR(d.c.share, 0.845, 1e-9);
}

TEST(DynrtController, HeadroomStepsUpAndAGapHolds) {
    RtDriver d;
    const DynrtParams p = no_descent();
    dynrt_init(&d.c, &p, 1, 8, 2);
    int windows = 0;
    while (d.c.level == 2 && windows < 100) d.window(0.3), ++windows;
    EXPECT_EQ(d.c.level, 3);
    EXPECT_EQ(windows, 12);  // 3 s of headroom in 0.25 s windows
    EXPECT_STREQ(d.c.last_reason, "headroom");
    d.now += 1.0;
    const DynrtSample gap{kRtBudget, 0.2, 1, 0.01, 0.05, 0, 0.0};  // 0.2 - 0.05 > 4 x budget
    EXPECT_EQ(dynrt_sample(&d.c, &gap, d.now), 3);
    EXPECT_STREQ(d.c.last_reason, "gap");
    EXPECT_DOUBLE_EQ(d.c.hold_until, d.now + 1.0);
    const DynrtSample waited{kRtBudget, 0.2, 1, 0.01, 0.15, 0, 0.0};  // the wait does not count as a gap
    const uint64_t held = d.c.held_windows;
    d.now += 2.0;
    EXPECT_EQ(dynrt_sample(&d.c, &waited, d.now), 3);
    EXPECT_EQ(d.c.win_samples, 1);
    EXPECT_EQ(d.c.held_windows, held);
    EXPECT_EQ(dynrt_force(&d.c, 7), 7);
    EXPECT_EQ(d.c.win_samples, 0);
    EXPECT_EQ(d.window(3.0, 0.5), 7);
}

}  // namespace

}  // namespace gl_dynres_ctl_test
