// Generated-frame timing on the renderer's context: each timed frame gives one sample, the larger of
// its processor and GPU time, collected oldest first; at most four frames wait for their results,
// and a frame begun beyond those is not timed.
#include <gtest/gtest.h>

#include <cstdint>

#include "gpu/opengl/framegen/fg_gen_timing.h"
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
    const uint64_t cpu[5] = {40000000, 10000000, 30000000, 20000000, 50000000};  // far above the GPU's
    for (uint64_t ns : cpu) frame(ns);
    glf.Finish();
    double samples[8] = {};
    ASSERT_EQ(fg_gen_timing_collect(samples, 8), 4) << "the fifth frame found four waiting";
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(samples[i], double(cpu[i]) * 1e-9) << i;
    EXPECT_DOUBLE_EQ(fg_gen_cpu_last_s(), 0.02);
    EXPECT_GE(fg_gen_gpu_last_s(), 0.0);
    EXPECT_EQ(fg_gen_timing_collect(samples, 8), 0) << "each frame is collected once";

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
    fg_gen_timing_free();
    glf.Finish();
    double samples[4] = {};
    EXPECT_EQ(fg_gen_timing_collect(samples, 4), 0);
    EXPECT_EQ(fg_gen_cpu_last_s(), 0.0);
    EXPECT_EQ(fg_gen_gpu_last_s(), 0.0);
}

}  // namespace

}  // namespace fg_gen_timing_test
