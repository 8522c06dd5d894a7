// Stereo pairs and local layouts on the OpenGL renderer and a guest machine: each eye draws from
// the same starting state and the complete set is published (a pair through the stereo path, a grid
// through the grid path), a refused eye fails the pair with its reason, bad requests are refused,
// and pairs over their budget are shed.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/memory_hooks.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_view_records.h"
#include "gpu/opengl/render_passes/gl_stereo_views.h"
#include "gpu/widescreen/views/ws_stereo_pairs.h"
#include "support/machine/guest_machine.h"
#include "tests/gpu/opengl/gl_session.h"

namespace ws_stereo_pairs_test {

namespace {

constexpr uint32_t kRam = 0x80001000;

// Eye n writes RAM (rolled back) and fills a square whose colour tells the eye.
int eye_draws(CPUState* cpu, void*, uint32_t eye) {
    static const uint16_t colours[4] = {0x001F, 0x03E0, 0x7C00, 0x7FFF};
    cpu->write_word(kRam, 0xEEEE0000u | eye);
    GL_BACKEND.fill_rect(16, 16, 16, 16, colours[eye & 3]);
    return 1;
}

int eye_one_declines(CPUState* cpu, void* user, uint32_t eye) { return eye == 1 ? 0 : eye_draws(cpu, user, eye); }

class StereoPairs : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        previous_backend_ = gr_backend();
        gr_set_backend(GR_BACKEND_OPENGL);
        gpu_install_memory_hooks();
        gpu_register_runtime_hooks();
        render_pass_reset_session();
        testsupport::install_guest_cpu(cpu_);
        cpu_.write_word(kRam, 7);
    }
    void TearDown() override {
        render_pass_reset_session();
        gr_set_backend(previous_backend_);
        stop_renderer();
    }
    RenderStereoStats stats() {
        RenderStereoStats s{};
        render_stereo_get_stats(&s);
        return s;
    }
    const RenderPassRequest request_{16, 1, 0, 0, 64, 48};
    CPUState cpu_{};
    int previous_backend_ = 0;
};

TEST_F(StereoPairs, BothEyesDrawFromTheSameStateAndArePublished) {
    ASSERT_EQ(psx_mod_render_stereo_status(), 0);
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 1);
    EXPECT_EQ(cpu_.read_word(kRam), 7u) << "each eye is rolled back";
    const RenderStereoStats s = stats();
    EXPECT_EQ(s.published, 1u);
    EXPECT_EQ(s.eye_start_cycle[0], s.eye_start_cycle[1]);
    EXPECT_EQ(s.checkpoints, 2u);
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.published, 1);
    EXPECT_EQ(d.pair_id, s.last_published_id);
    EXPECT_EQ(d.width, 64u);
    // The published eyes differ by what each eye drew.
    const GlViewRecord& r = g_gl_views.records[g_gl_views.published_index];
    uint8_t px[2][4] = {};
    for (int eye = 0; eye < 2; ++eye) gl_read_rect(r.framebuffer[eye], 20, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px[eye]);
    EXPECT_GT(px[0][0], 200);
    EXPECT_GT(px[1][1], 200);
    EXPECT_LT(px[1][0], 50);
}

TEST_F(StereoPairs, AGridOfFourViewsIsPublishedThroughTheGridPath) {
    ASSERT_EQ(psx_mod_render_local_grid(&cpu_, &request_, eye_draws, nullptr), 1);
    EXPECT_EQ(g_gl_views.records[g_gl_views.published_index].view_count, 4);
    ASSERT_EQ(psx_mod_render_local_triple(&cpu_, &request_, eye_draws, nullptr), 1);
    EXPECT_EQ(g_gl_views.records[g_gl_views.published_index].view_count, 3);
    ASSERT_EQ(psx_mod_render_local_pair(&cpu_, &request_, eye_draws, nullptr), 1);
    EXPECT_EQ(g_gl_views.records[g_gl_views.published_index].view_count, 2) << "two views take the stereo path";
}

TEST_F(StereoPairs, RefusalsAndFailures) {
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_one_declines, nullptr), 0);
    RenderStereoStats s = stats();
    EXPECT_STREQ(s.last_failed_reason, "eye_refused_or_discarded");
    EXPECT_EQ(s.last_failed_eye, 1);
    EXPECT_EQ(s.failed, 1u);
    for (uint32_t frames : {0u, 9u}) {
        const RenderPassRequest bad{16, frames, 0, 0, 64, 48};
        EXPECT_EQ(psx_mod_render_stereo(&cpu_, &bad, eye_draws, nullptr), 0) << frames;
        EXPECT_STREQ(stats().reason, "arguments");
    }
    const RenderPassRequest beyond{16, 1, 1000, 0, 64, 48};
    EXPECT_EQ(psx_mod_render_local_grid(&cpu_, &beyond, eye_draws, nullptr), 0);
    EXPECT_EQ(stats().refused, 3u);
}

TEST_F(StereoPairs, PairsOverTheirBudgetAreShed) {
    psx_mod_stereo_set_budget_ms(0.0001);
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 1);
    EXPECT_EQ(stats().budget_source, 1);
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 0) << "the average is over budget";
    RenderStereoStats s = stats();
    EXPECT_EQ(s.shed, 1u);
    EXPECT_EQ(s.shedding, 1);
    EXPECT_EQ(s.shed_streak, 1u);
    psx_mod_stereo_reset_budget();
    EXPECT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 1) << "the default budget of a frame";
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 124, 1), 1);
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 125, 1), 0);
    EXPECT_EQ(render_pass_stereo_pair_fresh(100, 99, 1), 0);
}

TEST_F(StereoPairs, ACapturedPairIsReadBackLeftEyeFirst) {
    std::vector<uint8_t> rgba(64 * 48 * 8 - 1, 0xAB);
    EXPECT_EQ(psx_mod_render_capture_rgba_pair(&cpu_, &request_, eye_draws, nullptr, nullptr, rgba.data(),
                                               rgba.size()),
              0)
        << "one byte short";
    EXPECT_EQ(render_pass_pair_counts().checkpoints, 0u) << "no eye ran";
    rgba.resize(64 * 48 * 8);
    ASSERT_EQ(psx_mod_render_capture_rgba_pair(&cpu_, &request_, eye_draws, nullptr, nullptr, rgba.data(),
                                               rgba.size()),
              1);
    const size_t at = (size_t(20) * 64 + 20) * 4, right = size_t(64) * 48 * 4;
    EXPECT_GT(rgba[at], 200) << "the left eye's red";
    EXPECT_GT(rgba[right + at + 1], 200) << "the right eye's green";
    EXPECT_EQ(cpu_.read_word(kRam), 7u);
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    EXPECT_EQ(d.published, 0) << "a capture publishes nothing";
}

std::vector<std::pair<int, int>> g_probes;
std::vector<uint32_t> g_seen;
void read_probes() { g_seen = gl_test_window_rgb(g_probes); }

// In the 640 x 480 window the two views fill 640 x 240 at y 120, each view 320 x 240: the square at
// (16..32, 16..32) of the 64 x 48 picture lies around (120, 240) of its view.
TEST_F(StereoPairs, APublishedPairIsPresentedSideBySideAndAGridInQuarters) {
    GlPresentHooks hooks{};
    hooks.present_done = read_probes;
    gl_present_set_hooks(&hooks);
    ASSERT_EQ(psx_mod_set_stereo_presentation(1), 1);
    ASSERT_EQ(psx_mod_render_stereo(&cpu_, &request_, eye_draws, nullptr), 1);
    g_probes = {{120, 240}, {440, 240}, {320, 60}};
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 64, 48, 0, 0), 1);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{0xFF0000u, 0x00FF00u, 0u})) << "left eye red, right eye green";
    ASSERT_EQ(psx_mod_set_local_grid_presentation(1), 1);
    ASSERT_EQ(psx_mod_render_local_grid(&cpu_, &request_, eye_draws, nullptr), 1);
    // Quarters of 320 x 240: the square sits around (120, 100) from each view's top.
    g_probes = {{120, 380}, {440, 380}, {120, 140}, {440, 140}};
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 64, 48, 0, 0), 1);
    EXPECT_EQ(g_seen, (std::vector<uint32_t>{0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu}));
    gl_present_set_hooks(nullptr);
}

}  // namespace

}  // namespace ws_stereo_pairs_test
