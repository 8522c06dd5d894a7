// The OpenXR entry points for mods on the OpenGL renderer: enable answers as a build without an XR
// runtime, begin checks its size before the XR layer, input and hands check their record sizes,
// and nothing reaches the layer while a render transaction is open.
#include <gtest/gtest.h>

#include <cmath>

#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/render_passes/gl_openxr_entries.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/widescreen/views/ws_openxr.h"
#include "tests/gpu/opengl/gl_session.h"

namespace gl_openxr_entries_test {

namespace {

class GlOpenXREntries : public GlSessionTest {
protected:
    void SetUp() override { ASSERT_TRUE(start_on_black_vram(1)) << session_->error(); }
    void TearDown() override { stop_renderer(); }
};

TEST_F(GlOpenXREntries, AnswerAsABuildWithoutAnXRRuntime) {
    EXPECT_EQ(psx_mod_openxr_enable(1), 0);
    EXPECT_EQ(psx_mod_openxr_enable(0), 1);
    PsxOpenXRStats stats{};
    psx_openxr_stats(&stats);
    EXPECT_STREQ(stats.runtime, "not_compiled");
    EXPECT_EQ(psx_mod_openxr_native_surface(2.0, 1.5, 60.0), 0);
    EXPECT_EQ(psx_mod_openxr_native_surface(std::nan(""), 1.5, 60.0), 0);
    EXPECT_EQ(psx_mod_openxr_begin(1025, 240, 60.0), 0);
    EXPECT_EQ(psx_mod_openxr_begin(320, 240, 60.0), 0) << "the XR layer has no frame to begin";
    EXPECT_EQ(psx_mod_openxr_quad(1.0, 1.0, 1.0), 0);
    EXPECT_EQ(psx_mod_openxr_end(1), 0);
    PsxOpenXRInput input{};
    input.size = 95;
    EXPECT_EQ(psx_mod_openxr_input(&input), 0);
    input.size = 96;
    EXPECT_EQ(psx_mod_openxr_input(&input), 1);
    PsxOpenXRHands hands{};
    hands.size = 240;
    EXPECT_EQ(psx_mod_openxr_hands(&hands), 1);
    EXPECT_EQ(hands.age_ms, -1);
}

// The renderer's shutdown resets the XR layer (a tool's synthetic input is gone), the statistics kept.
TEST_F(GlOpenXREntries, RendererShutdownResetsTheLayer) {
    PsxOpenXRInput synthetic{};
    synthetic.size = sizeof synthetic;
    synthetic.focused = 1;
    ASSERT_EQ(psx_openxr_input_override(&synthetic), 1);
    PsxOpenXRStats before{};
    psx_openxr_stats(&before);
    gl_renderer_shutdown();
    PsxOpenXRInput polled{};
    polled.size = sizeof polled;
    ASSERT_EQ(psx_openxr_input(&polled), 1);
    EXPECT_EQ(polled.synthetic, 0u) << "the override went with the renderer";
    PsxOpenXRStats after{};
    psx_openxr_stats(&after);
    EXPECT_STREQ(after.stage, before.stage);
    psx_openxr_input_override(nullptr);
}

TEST_F(GlOpenXREntries, NothingReachesTheLayerDuringATransaction) {
    gl_renderer_set_cpu_auth_dual(1);
    ASSERT_EQ(gl_renderer_local_view_begin(0, 0, 64, 48), 1);
    EXPECT_EQ(psx_mod_openxr_enable(0), 0);
    PsxOpenXRInput input{};
    input.size = 96;
    EXPECT_EQ(psx_mod_openxr_input(&input), 0);
    EXPECT_EQ(input.sequence, 0u);
    gl_renderer_local_view_end(0);
    gl_renderer_set_cpu_auth_dual(0);
    EXPECT_EQ(psx_mod_openxr_enable(0), 1);
}

}  // namespace

}  // namespace gl_openxr_entries_test
