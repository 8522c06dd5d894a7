// Present timing: records reach the performance ring three presents late, skipped presents are
// timed too, and nothing is recorded while the GPU timers are off.
#include <gtest/gtest.h>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_gpu_timers.h"
#include "gpu/opengl/presenting/gl_present_timing.h"

namespace gl_present_timing_test {

namespace {

class GlPresentTiming : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        gl_diagnostics_reset();
        gl_perf_present_reset();
    }
    void TearDown() override {
        if (ready_) {
            gl_gpu_timers_delete();
            gl_perf_present_reset();
            gl_diagnostics_reset();
        }
        GlTexturedTest<1>::TearDown();
    }
    static int records(int kind) {
        double out[18];
        return gl_renderer_perf_aggregate(kind, out);
    }
};

TEST_F(GlPresentTiming, RecordsArriveThreePresentsLate) {
    gl_gpu_timers_create("1", "1");
    if (!g_gl_timers.on) GTEST_SKIP() << "no timer queries";
    for (int i = 0; i < 3; ++i) {
        gl_perf_present_enter();
        gl_perf_present_exit(i == 2 ? 1 : 0);
    }
    EXPECT_EQ(records(-1), 0);
    gl_perf_present_enter();
    gl_perf_present_exit(0);
    EXPECT_EQ(records(-1), 1);
    for (int i = 0; i < 4; ++i) {
        gl_perf_present_enter();
        gl_perf_present_exit(0);
    }
    EXPECT_EQ(records(-1), 5);
    EXPECT_EQ(records(1), 1);  // the third present, a wide one
    double frame_ms = -1, present_ms = -1;
    int32_t age = -1;
    ASSERT_EQ(gl_renderer_perf_latest_gpu(&frame_ms, &present_ms, &age), 1);
    EXPECT_GE(frame_ms, 0.0);
    EXPECT_GE(present_ms, 0.0);
}

TEST_F(GlPresentTiming, SkippedPresentsAreTimedToo) {
    gl_gpu_timers_create("1", "1");
    if (!g_gl_timers.on) GTEST_SKIP() << "no timer queries";
    for (int i = 0; i < 6; ++i) gl_renderer_present_vram(0, 0, 320, 240, 0, 1);  // all but the first skipped
    EXPECT_EQ(records(0), 3);
}

TEST_F(GlPresentTiming, NothingWhileTheTimersAreOff) {
    gl_gpu_timers_create("0", "1");
    for (int i = 0; i < 6; ++i) {
        gl_perf_present_enter();
        gl_perf_present_exit(0);
    }
    EXPECT_EQ(records(-1), 0);
}

TEST_F(GlPresentTiming, NewTimersStartAfresh) {
    gl_gpu_timers_create("1", "1");
    if (!g_gl_timers.on) GTEST_SKIP() << "no timer queries";
    for (int i = 0; i < 3; ++i) {
        gl_perf_present_enter();
        gl_perf_present_exit(0);
    }
    gl_gpu_timers_delete();
    gl_gpu_timers_create("1", "1");
    gl_perf_present_exit(0);  // no present open on the new timers
    for (int i = 0; i < 3; ++i) {
        gl_perf_present_enter();
        gl_perf_present_exit(0);
    }
    EXPECT_EQ(records(-1), 0);
    EXPECT_EQ(glf.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

}  // namespace gl_present_timing_test
