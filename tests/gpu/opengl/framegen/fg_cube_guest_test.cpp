// A guest program of ours turns a textured cube with the GTE, one real frame every two vertical
// blanks: the render thread captures its frames through the command ring with the projection
// sources the GTE noted, and the camera fit between two captured frames finds the program's own
// turn per frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/gpu/opengl/framegen/fg_machinery_double.h"
#include "tests/gpu/opengl/gl_session.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/gte/gte_fg_source.h"
#include "gpu/gte/gte_interp_ops.h"
#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "guest/guest.h"
#include "guest/video/gte_cube.h"
#include "runtime/clock/host_frame.h"
#include "runtime/dma/dma.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace fg_cube_guest_test {

namespace {

class FgCubeGuest : public GlSessionTest {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        memtest::boot();
        dma_init();
        gpu_register_runtime_hooks();
        gte_register_interpreter_ops();
        psx_host_frame_counter_register(&vblanks_);
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
        gpu_reset_state(1);
        fg_double_reset();
        gl_renderer_set_frame_generation(1);
        ASSERT_EQ(gl_renderer_frame_generation(), 1);
        gl_renderer_frame_gen_configure(120.0, 30.0);
        ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    }
    void TearDown() override {
        if (!PSXZORV_HAVE_GUEST) return;
        gl_renderer_set_frame_generation(0);
        gl_renderer_render_thread_stop();
        gte_fg_source_set(0);
        fg_double_reset();
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
        psx_host_frame_counter_register(nullptr);
        interp_set_gte_ops(nullptr);
    }

    // The program draws frame k; the display shows it for two vertical blanks.
    int frame(int k) {
        testsupport::install_guest_cpu(cpu_);
        const testsupport::GuestProgram program = testsupport::load_guest_program("gte_cube");
        psx_write_word(CUBE_FRAME_ADDR, uint32_t(k));
        psx_write_word(CUBE_BUFFER_ADDR, 0);
        psx_write_word(GUEST_DONE_ADDR, 0);
        testsupport::step_guest_to_done(cpu_, program, 2000000);
        EXPECT_EQ(testsupport::guest_word(GUEST_DONE_ADDR), GUEST_DONE_MAGIC);
        for (int vblank = 0; vblank < 2; ++vblank) {
            gl_renderer_present_vram(0, 0, 320, 240, 0, 1);
            ++vblanks_;
            gl_renderer_render_thread_frame_boundary();
        }
        rt_drain();
        return int(testsupport::guest_word(GUEST_RESULT_ADDR));
    }

    CPUState cpu_{};
    uint64_t vblanks_ = 100;
};

TEST_F(FgCubeGuest, FitBetweenTwoCapturedFramesFindsTheProgramsTurn) {
    // Frame 0 turns the source table on with its first triangle; frames 1 and 2 are the pair.
    frame(0);
    const int drawn1 = frame(1), drawn2 = frame(2);
    ASSERT_GE(drawn1, 64) << "two or three faces of 32 triangles face the camera";
    EXPECT_EQ(gte_fg_source_enabled(), 1);

    const FgCaptureSlot* newer = fg_capture_slot(fg_capture_newest());
    const FgCaptureSlot* older = fg_capture_slot(fg_capture_older());
    ASSERT_NE(newer, nullptr);
    ASSERT_NE(older, nullptr);
    ASSERT_EQ(newer->valid, 1);
    ASSERT_EQ(older->valid, 1);
    EXPECT_EQ(newer->display_w, 320);
    EXPECT_EQ(newer->prims.count, uint32_t(drawn2));
    EXPECT_EQ(older->prims.count, uint32_t(drawn1));
    // Every vertex the GTE projected found its source through the table.
    uint32_t sourced = 0;
    for (uint32_t i = 0; i < newer->prims.count; ++i)
        for (uint32_t key : newer->prims.items[i].key) sourced += key != 0 ? 1 : 0;
    EXPECT_EQ(sourced, 3 * newer->prims.count);
    const FgPrim& p = newer->prims.items[0];
    EXPECT_NEAR(p.source[9], float(CUBE_H), 1.0f) << "projection distance";
    EXPECT_NEAR(p.x[0], 160.0 + CUBE_H * p.source[0] / p.source[2], 1.0);

    FgCamParams params;
    fg_cam_defaults(&params);
    FgCamFit fit{};
    std::vector<FgPlaceState> place(3 * newer->prims.count);
    ASSERT_EQ(fg_cam_fit(&older->prims, &newer->prims, &params, &fit, place.data()), 1) << fit.reason;
    ASSERT_EQ(fit.view_count, 1u);
    const FgCamView& v = fit.views[0];
    // The cube turned by the step about the camera's y axis, about its own centre at depth
    // CUBE_DEPTH: R = Ry(step) and t = c - R c for c = (0, 0, CUBE_DEPTH).
    const double step = CUBE_STEP_MRAD / 1000.0;
    EXPECT_NEAR(2.0 * std::acos(std::fmin(v.q[0], 1.0)), step, 0.004);
    EXPECT_NEAR(std::fabs(v.q[2]), std::sin(step / 2), 0.002);
    EXPECT_NEAR(v.q[1], 0.0, 0.002);
    EXPECT_NEAR(v.q[3], 0.0, 0.002);
    EXPECT_NEAR(std::fabs(v.t[0]), CUBE_DEPTH * std::sin(step), 6.0);
    EXPECT_NEAR(v.t[1], 0.0, 6.0);
    EXPECT_NEAR(v.t[2], CUBE_DEPTH * (1.0 - std::cos(step)), 6.0);
    EXPECT_GE(v.inliers, v.pairs * 9 / 10);
}

}  // namespace

}  // namespace fg_cube_guest_test
