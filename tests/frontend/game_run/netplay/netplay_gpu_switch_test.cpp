// The netplay software-GPU switch without a game window or a graphics context: which presentation
// it chooses, what CPU presentation it leaves, and a software present that cannot be made yet.
#include <gtest/gtest.h>

#include <string>

#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "frontend/game_run/netplay/netplay_gpu_switch.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"

namespace netplay_gpu_switch_test {

namespace {

class NetplayGpuSwitch : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        presentation_state_reset();
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gr_set_scale(1);
        gl_renderer_set_cpu_auth_dual(0);
        sw_set_faithful_authority(0);
        latency_ring_reset();
    }
    static std::string switch_and_capture() {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        psx_frontend_netplay_force_sw_gpu();
        testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(NetplayGpuSwitch, DualRasterPresentsFromTheGpuEvenWhenCpuPresentationWasForced) {
    PresentationState& p = presentation_state();
    p.opengl_ready = 1;
    p.cpu_present = 1;  // PSX_GL_FORCE_CPU_PRESENT
    p.render_scale = 40;
    const std::string err = switch_and_capture();
    EXPECT_EQ(err, "psxzorv: netplay dual-raster (SW@1x CPU-auth + OpenGL@32x present; no FBO readback)\n");
    EXPECT_EQ(p.cpu_present, 0);
    EXPECT_EQ(p.dual_raster, 1);
    EXPECT_EQ(p.netplay_forced, 1);
    EXPECT_EQ(netplay_gl_dual_quality(), 1);
    EXPECT_EQ(sw_faithful_authority(), 1);
    EXPECT_EQ(switch_and_capture(), "") << "a second call applies the mode again quietly";
    EXPECT_EQ(netplay_gl_dual_quality(), 1);
    p.cpu_present = 1;
    EXPECT_EQ(netplay_gl_dual_quality(), 0) << "presenting from the CPU's copy is not the dual quality";
}

TEST_F(NetplayGpuSwitch, WithoutOpenGlTheSoftwarePresentIsTriedAndRetriedUntilTheWindowExists) {
    PresentationState& p = presentation_state();
    ASSERT_EQ(frame_window_get(), nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string err = switch_and_capture();
        EXPECT_EQ(err, "psxzorv: netplay SW GPU forced but present path failed (expect black/empty window \u2014 "
                       "will retry)\n")
            << attempt;
        EXPECT_EQ(p.netplay_forced, 0);
        EXPECT_EQ(p.cpu_present, 1);
        EXPECT_EQ(p.software_authority, 1);
        EXPECT_EQ(p.dual_raster, 0);
        EXPECT_EQ(gr_backend(), GR_BACKEND_SOFTWARE);
        EXPECT_EQ(netplay_gl_dual_quality(), 0);
    }
}

}  // namespace

}  // namespace netplay_gpu_switch_test
