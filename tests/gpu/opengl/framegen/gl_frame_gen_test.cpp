// Frame generation on the render thread: while it is off the executor captures nothing and the cost
// counters count only what measuring asked for.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gte/gte_fg_source.h"
#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"

namespace gl_frame_gen_test {

namespace {

class GlFrameGen : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
        ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    }
    void TearDown() override {
        gl_renderer_render_thread_measure(0);
        gl_renderer_set_frame_generation(0);
        gl_renderer_render_thread_stop();
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    }
    static std::array<uint64_t, 6> costs() {
        std::array<uint64_t, 6> c{};
        gl_renderer_render_thread_costs(c.data());
        return c;
    }
    // Three frames of triangles through the recording table, each ended at the frame boundary.
    static void draw_frames() {
        const GpuBackend& t = *gl_backend_get();
        for (int f = 0; f < 3; ++f) {
            t.set_draw_area(0, 0, 319, 239);
            t.draw_flat_triangle(10, 10, 100, 10, 10, 100, 0x7C00);
            t.draw_gouraud_triangle(20, 20, 0xFF0000, 200, 20, 0x00FF00, 20, 200, 0x0000FF);
            gl_renderer_render_thread_frame_boundary();
        }
        rt_drain();
    }
};

TEST_F(GlFrameGen, OffCapturesNothingAndCostsCountOnlyWhenMeasured) {
    gl_renderer_set_frame_generation(0);
    gl_renderer_render_thread_frame_boundary();  // hands the context back after the switch

    const auto before = costs();
    draw_frames();
    const auto unmeasured = costs();
    EXPECT_EQ(unmeasured[0], before[0]) << "no measurement opens while measuring is off";
    EXPECT_EQ(fg_capture_slot(fg_capture_current())->entry_count, 0u);
    EXPECT_EQ(fg_capture_source_triangles(), 0u);

    setenv("PSX_DYNRES_GPU_TIMER", "0", 1);  // every frame counts at its own marker
    gl_renderer_render_thread_measure(1);
    draw_frames();
    unsetenv("PSX_DYNRES_GPU_TIMER");
    const auto measured = costs();
    EXPECT_GE(measured[0] - unmeasured[0], 2u) << "frames measured";
    EXPECT_GE(measured[1] - unmeasured[1], measured[2] - unmeasured[2]) << "total covers processor time";
    EXPECT_EQ(fg_capture_slot(fg_capture_current())->entry_count, 0u);
}

TEST_F(GlFrameGen, TrianglePreparationKeepsTheSourceTableOffWhileGenerationIsOff) {
    gte_fg_source_set(1);
    for (uint32_t w : {0x20FFFFFFu, 0x00000000u, 0x0000000Au, 0x000A0000u}) gpu_write_gp0(w);
    EXPECT_EQ(gte_fg_source_enabled(), 0);
    gl_renderer_render_thread_frame_boundary();
}

}  // namespace

}  // namespace gl_frame_gen_test
