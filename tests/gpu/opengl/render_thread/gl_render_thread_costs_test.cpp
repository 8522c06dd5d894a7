// What a real frame costs the render thread on the GPU: each stretch of the frame between generated
// frames is timed by its own elapsed-time query; a fifth stretch gives up the frame's GPU time and
// times on in the fourth query, which the frame's close ends.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <array>

#include "gpu/opengl/gl_functions.h"
#include "gpu/opengl/gl_gpu_timers.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "tests/gpu/opengl/gl_session.h"

namespace gl_render_thread_costs_test {

namespace {

class RenderThreadCosts : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        if (!glf.BeginQuery || g_gl_timers.on) GTEST_SKIP() << "no elapsed-time queries to time frames with";
        current_query_ = reinterpret_cast<PFNGLGETQUERYIVPROC>(SDL_GL_GetProcAddress("glGetQueryiv"));
        ASSERT_NE(current_query_, nullptr);
        rth_measure_free();  // timing is decided afresh at the next measurement
        rth_measure_reset();
    }
    void TearDown() override {
        rth_measure_free();
        rth_measure_reset();
        stop_renderer();
    }
    // The elapsed-time query running now, 0 for none.
    GLint running() const {
        GLint q = -1;
        current_query_(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &q);
        return q;
    }
    static std::array<uint64_t, 6> costs() {
        std::array<uint64_t, 6> c{};
        gl_renderer_render_thread_costs(c.data());
        return c;
    }
    PFNGLGETQUERYIVPROC current_query_ = nullptr;
};

TEST_F(RenderThreadCosts, AFifthStretchDropsTheFrameAndTimesOnInTheFourthQuery) {
    const auto before = costs();
    rth_measure_open();
    const GLint first = running();
    ASSERT_NE(first, 0) << "the frame is timed";
    GLint fourth = 0;
    for (int stretch = 2; stretch <= 4; ++stretch) {
        rth_measure_interrupt_begin();
        EXPECT_EQ(running(), 0) << "a generated frame is not the real frame's";
        rth_measure_interrupt_end();
        fourth = running();
        EXPECT_NE(fourth, 0) << stretch;
    }
    EXPECT_NE(fourth, first);
    rth_measure_interrupt_begin();
    rth_measure_interrupt_end();
    EXPECT_EQ(running(), fourth) << "the fifth stretch runs in the fourth query";
    rth_measure_close();
    EXPECT_EQ(running(), 0) << "the close ends it";
    const auto after = costs();
    EXPECT_EQ(after[5], before[5] + 1) << "a dropped measurement";
    EXPECT_EQ(after[0], before[0]) << "no frame measured";
}

}  // namespace

}  // namespace gl_render_thread_costs_test
