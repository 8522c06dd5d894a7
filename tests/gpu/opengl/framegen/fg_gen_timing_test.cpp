// Generated-frame timing on the renderer's context: each timed frame gives one sample, the larger of
// its processor and GPU time, collected oldest first and added to the published cost totals; at most
// four frames wait for their results, and a frame begun beyond those is not timed.
#include <gtest/gtest.h>

#include <cstdint>

#include "gpu/opengl/framegen/fg_gen_timing.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_functions.h"
#include "tests/gpu/opengl/textured/gl_textured_fixture.h"

namespace fg_gen_timing_test {

namespace {

class FgGenTiming : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        fg_gen_timing_free();
    }
    void TearDown() override {
        if (ready_) fg_gen_timing_free();
        GlTexturedTest<1>::TearDown();
    }
    // The published totals: measured frames and their cost in ns (they only grow).
    static void totals(uint64_t* measured, uint64_t* total_ns) {
        gl_renderer_frame_gen_costs(nullptr, measured, total_ns);
    }
    // One generated frame's work: a clear of the window, timed with `cpu_ns` of processor time.
    static void frame(uint64_t cpu_ns) {
        fg_gen_timing_begin();
        paint(0, 0, 64, 64, 0.2f, 0.4f, 0.6f);
        fg_gen_timing_end(cpu_ns);
    }
};

TEST_F(FgGenTiming, SamplesAreTheLargerTimeOfEachFrameOldestFirst) {
    if (!glf.GenQueries || !glf.GetQueryObjectui64v) GTEST_SKIP() << "no timer queries";
    EXPECT_EQ(fg_gen_cpu_last_s(), 0.0);
    uint64_t measured0 = 0, total0 = 0;
    totals(&measured0, &total0);
    const uint64_t cpu[5] = {40000000, 10000000, 30000000, 20000000, 50000000};  // far above the GPU's
    for (uint64_t ns : cpu) frame(ns);
    glf.Finish();
    double samples[8] = {};
    uint64_t measured = 0, total = 0;
    totals(&measured, &total);
    EXPECT_EQ(measured, measured0) << "nothing counts before it is collected";
    ASSERT_EQ(fg_gen_timing_collect(samples, 8), 4) << "the fifth frame found four waiting";
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(samples[i], double(cpu[i]) * 1e-9) << i;
    EXPECT_DOUBLE_EQ(fg_gen_cpu_last_s(), 0.02);
    EXPECT_GE(fg_gen_gpu_last_s(), 0.0);
    EXPECT_EQ(fg_gen_timing_collect(samples, 8), 0) << "each frame is collected once";
    totals(&measured, &total);
    EXPECT_EQ(measured - measured0, 4u);
    EXPECT_EQ(total - total0, 100000000u);

    // Results beyond the caller's room stay for the next call.
    frame(1);
    frame(2);
    glf.Finish();
    ASSERT_EQ(fg_gen_timing_collect(samples, 1), 1);
    EXPECT_GE(samples[0], 1e-9);
    ASSERT_EQ(fg_gen_timing_collect(samples, 1), 1);
    EXPECT_GE(samples[0], 2e-9);
    EXPECT_DOUBLE_EQ(fg_gen_cpu_last_s(), 2e-9);
}

TEST_F(FgGenTiming, FreeingForgetsTheFramesWaiting) {
    if (!glf.GenQueries || !glf.GetQueryObjectui64v) GTEST_SKIP() << "no timer queries";
    frame(7000000);
    glf.Finish();
    double samples[4] = {};
    ASSERT_EQ(fg_gen_timing_collect(samples, 4), 1);
    uint64_t measured = 0, total = 0;
    totals(&measured, &total);
    frame(7000000);
    fg_gen_timing_free();
    glf.Finish();
    EXPECT_EQ(fg_gen_timing_collect(samples, 4), 0);
    EXPECT_EQ(fg_gen_cpu_last_s(), 0.0);
    EXPECT_EQ(fg_gen_gpu_last_s(), 0.0);
    // The totals stay: the frame loop reads their differences across a render thread's restart.
    uint64_t after_measured = 0, after_total = 0;
    totals(&after_measured, &after_total);
    EXPECT_EQ(after_measured, measured);
    EXPECT_EQ(after_total, total);
}

}  // namespace

}  // namespace fg_gen_timing_test
