// The frame loop's dynamic-resolution sample with the OpenGL render thread: the generated frames
// shown between real ones are charged the room that frame generation takes from the real frames'
// period, as the renderer reports the share left to them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/presenting/dynres_sample.h"
#include "gpu/backend.h"
#include "gpu/gpu_state.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/render_ring.h"
#include "runtime/trace/fntrace.h"
#include "tests/gpu/opengl/gl_session.h"

namespace dynres_sample_test {

namespace {

class DynresSampleRenderThread : public GlSessionTest {
protected:
    void SetUp() override {
        // Without GPU timing each real frame's cost counts as it ends.
        ::setenv("PSX_DYNRES_GPU_TIMER", "0", 1);
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
        display_disabled_ = g_gpu.display_disabled;
        g_gpu.display_disabled = 0;
        fntrace_restore_game_started(1);
        fg_pacing_reset();
        gl_renderer_set_frame_generation(1);
        gl_renderer_frame_gen_configure(120.0, 30.0);
        dynres_host() = DynresHost{};
        dynres_sample_reset();
        ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    }
    void TearDown() override {
        dynres_host() = DynresHost{};
        dynres_sample_reset();
        gl_renderer_render_thread_stop();
        gl_renderer_render_thread_measure(0);
        gl_renderer_set_frame_generation(0);
        gl_renderer_frame_gen_configure(0.0, 59.94);
        fg_pacing_reset();
        fntrace_restore_game_started(0);
        g_gpu.display_disabled = display_disabled_;
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
        ::unsetenv("PSX_DYNRES_GPU_TIMER");
    }
    uint32_t display_disabled_ = 0;
};

TEST_F(DynresSampleRenderThread, GeneratedFramesAreChargedTheShareTheyTakeFromTheRealFrames) {
    DynresHost& host = dynres_host();
    host.enabled = 1;
    host.rt_mode = 1;
    dynres_init(&host.res, nullptr, 1, 1, 1);
    dynrt_init(&host.rt, nullptr, 1, 1, 1);
    // A 15 fps game (two 30 Hz vblanks per real frame) on a 120 Hz display, generated frames
    // estimated at 4 ms: less than the whole period is left to the real frame.
    fg_flip_vblanks_set(2);
    fg_cost_add(fg_cost(), 0.004, 0.0);
    fg_planner_publish(0.0);
    const double share = gl_renderer_frame_gen_real_share();
    ASSERT_GT(share, 0.35);
    ASSERT_LT(share, 1.0);

    // A pacing period of a second: the controller's window closes at the next sample.
    dynres_vblank_sample(0, 1000.0);
    for (int frame = 0; frame < 3; ++frame) {
        gl_backend_get()->fill_rect(0, 0, 320, 240, uint16_t(0x001F << frame));
        gl_renderer_render_thread_frame_boundary();
        fg_counters().generated.fetch_add(1);
    }
    rt_drain();
    uint64_t costs[6] = {};
    gl_renderer_render_thread_costs(costs);
    ASSERT_GT(costs[0], 0u) << "real frames finished";
    ASSERT_DOUBLE_EQ(gl_renderer_frame_gen_real_share(), share);
    dynres_vblank_sample(0, 1000.0);
    ASSERT_EQ(host.rt.windows, 1u) << host.rt.last_reason;
    ASSERT_GT(host.rt.load_plain, 0.0);
    EXPECT_NEAR(host.rt.load / host.rt.load_plain, 1.0 / share, 1e-9);

    // Nothing generated since: the real frames alone.
    gl_backend_get()->fill_rect(0, 0, 320, 240, 0x7C00);
    gl_renderer_render_thread_frame_boundary();
    rt_drain();
    dynres_vblank_sample(0, 1000.0);
    ASSERT_EQ(host.rt.windows, 2u) << host.rt.last_reason;
    EXPECT_DOUBLE_EQ(host.rt.load, host.rt.load_plain);
}

}  // namespace

}  // namespace dynres_sample_test
