// The present step under OpenGL during a session (its answers faked): the window shows the local
// player's half of a vertically split frame, or the session's local view, instead of the display.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "state/netplay.h"
#include "tests/gpu/opengl/gl_session.h"

namespace netplay_gl_present_test {

namespace {

// Four points across the 640 x 480 window at half height.
const std::vector<std::pair<int, int>> kProbes = {{40, 240}, {128, 240}, {384, 240}, {600, 240}};
std::vector<uint32_t> g_seen;
void read_probes() { g_seen = gl_test_window_rgb(kProbes); }

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

class NetplayGlPresent : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
        frame_loop_reset();
        GlPresentHooks hooks{};
        hooks.present_done = read_probes;
        gl_present_set_hooks(&hooks);
        g_seen.clear();
        gpu_reset_state(1);
        // A 320 x 240 display at (0, 0): red left half, green right half, a blue block of
        // 32 x 120 at (176, 60).
        gpu_write_gp1(0x05000000);
        gpu_write_gp1(0x06000000 | (0xC60u << 12) | 0x260u);
        gpu_write_gp1(0x07000000 | (256u << 10) | 16u);
        gpu_write_gp1(0x08000001);
        gpu_write_gp1(0x03000000);
        GL_BACKEND.fill_rect(0, 0, 160, 240, 0x001F);
        GL_BACKEND.fill_rect(160, 0, 160, 240, 0x03E0);
        GL_BACKEND.fill_rect(176, 60, 32, 120, 0x7C00);
    }
    void TearDown() override {
        psx_netplay_set_session_for_test(nullptr);
        game_run_values().local_viewport_split = false;
        g_gpu.split_age_left = g_gpu.split_age_right = 255;
        gl_present_set_hooks(nullptr);
        frame_loop_reset();
        gpu_reset_state(1);
        stop_renderer();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    }
    static std::vector<uint32_t> present(const PsxNetplayTestSession* session, bool split) {
        psx_netplay_set_session_for_test(session);
        game_run_values().local_viewport_split = split;
        g_gpu.split_age_left = g_gpu.split_age_right = split ? 0 : 255;
        g_seen.clear();
        gl_renderer_invalidate_present();
        frame_present_step(0);
        return g_seen;
    }
};

TEST_F(NetplayGlPresent, TheWindowShowsTheLocalHalfOrTheLocalView) {
    PsxNetplayTestSession session{};
    session.active = 1;
    session.local_port = -1;
    const std::vector<uint32_t> whole = {kRed, kRed, kBlue, kGreen};
    EXPECT_EQ(present(&session, true), whole) << "no port: the whole display";
    session.local_port = 1;
    EXPECT_EQ(present(&session, true), (std::vector<uint32_t>{kGreen, kBlue, kGreen, kGreen})) << "the right half";
    session.local_port = 0;
    EXPECT_EQ(present(&session, true), (std::vector<uint32_t>{kRed, kRed, kRed, kRed})) << "the left half";
    EXPECT_EQ(present(&session, false), whole) << "the frame is not split";
    session.local_view = 1;
    session.view_x = 176;
    session.view_y = 60;
    session.view_width = 32;
    session.view_height = 120;
    EXPECT_EQ(present(&session, false), (std::vector<uint32_t>{kBlue, kBlue, kBlue, kBlue})) << "the local view";
    EXPECT_EQ(present(nullptr, true), whole) << "no session";
}

}  // namespace

}  // namespace netplay_gl_present_test
