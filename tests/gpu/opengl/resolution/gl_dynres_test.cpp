// Live internal-scale change of the OpenGL renderer: the picture survives a round trip of scales, a
// refused allocation keeps the old scale, the clamps of a live change, the requests of dynamic
// resolution and what a change invalidates.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/backend.h"
#include "gpu/gpu_state.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_readback.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"

namespace gl_dynres_test {

namespace {

uint16_t rgb(int r, int g, int b) { return uint16_t(r | g << 5 | b << 10); }

class GlDynres : public GlSessionTest {
protected:
    void start(int scale) {
        dyn_reset();
        ASSERT_TRUE(start_on_black_vram(scale)) << session_->error();
    }
    void TearDown() override {
        gl_renderer_render_thread_stop();
        gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
        stop_renderer();
        dyn_reset();
    }
    static GlDynresStats stats() {
        GlDynresStats s{};
        gl_renderer_dynres_stats(&s);
        return s;
    }
};

// Fills on whole VRAM pixels and an upload: every scale draws them texel-exactly.
void draw_aligned() {
    const GpuBackend& t = GL_BACKEND;
    t.fill_rect(0, 0, 320, 240, rgb(2, 4, 10));
    t.fill_rect(200, 16, 96, 64, rgb(25, 25, 5));
    t.fill_rect(400, 300, 64, 32, rgb(31, 0, 9));  // outside the displayed and drawing areas
    gl_test_upload_ramp(t);
}

// The aligned picture with triangles and lines over it.
void draw_shapes() {
    draw_aligned();
    gl_test_draw_shapes(GL_BACKEND);
}

TEST_F(GlDynres, ScaleFourToTwoToFourShowsWhatAFreshRenderAtFourShows) {
    struct Case {
        const char* name;
        void (*draw)();
        bool redraw;  // the game draws its next frame after the changes
    };
    const Case cases[] = {
        {"aligned picture carried over", draw_aligned, false},
        {"next frame after the round trip", draw_shapes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(4);
        c.draw();
        const std::vector<uint32_t> fresh = gl_test_display(4);
        ASSERT_EQ(gl_renderer_set_internal_scale_live(2), 2);
        EXPECT_EQ(g_gl_scale.internal_scale, 2);
        EXPECT_EQ(g_gl_scale.surface_scale, 2);
        ASSERT_EQ(gl_renderer_set_internal_scale_live(4), 4);
        if (c.redraw) c.draw();
        EXPECT_EQ(gl_test_differing(gl_test_display(4), fresh), 0u);
        const GlDynresStats s = stats();
        EXPECT_EQ(s.steps, 2u);
        EXPECT_EQ(s.last_from, 2);
        EXPECT_EQ(s.last_to, 4);
        EXPECT_EQ(s.hr_reallocs, 2u);
        TearDown();
    }
}

TEST_F(GlDynres, TheDisplayedPictureKeepsItsDetailAcrossSteps) {
    start(2);
    g_gpu.display_disabled = 0;
    g_gpu.display_area_x = g_gpu.display_area_y = 0;
    g_gpu.hres1 = 1;
    g_gpu.hres2 = 0;
    g_gpu.h_display_x1 = g_gpu.h_display_x2 = 0;
    g_gpu.v_display_y1 = g_gpu.v_display_y2 = 0;
    GL_BACKEND.set_draw_area(0, 0, 319, 239);
    draw_shapes();
    const std::vector<uint32_t> at2 = gl_test_display(2);
    ASSERT_EQ(gl_renderer_set_internal_scale_live(4), 4);
    EXPECT_EQ(stats().rects, 1);
    // Each 2x pixel becomes a 2 x 2 block at 4x: edges between VRAM pixels stay where they were.
    const std::vector<uint32_t> at4 = gl_test_display(4);
    size_t off = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x)
            off += (at4[size_t(y) * 1280 + x] & 0xFFFFFF) != (at2[size_t(y / 2) * 640 + x / 2] & 0xFFFFFF);
    EXPECT_EQ(off, 0u);
    ASSERT_EQ(gl_renderer_set_internal_scale_live(2), 2);
    EXPECT_EQ(gl_test_differing(gl_test_display(2), at2), 0u);
}

TEST_F(GlDynres, VramOutsideTheCarriedAreasSurvivesThroughTheNativeSeed) {
    start(4);
    GL_BACKEND.set_draw_area(0, 0, 319, 239);
    draw_aligned();
    auto region = [](int scale) {
        std::vector<uint32_t> px(size_t(64 * scale) * 32 * scale);
        int w = 0, h = 0;
        EXPECT_EQ(gl_read_display_argb(400, 300, 64, 32, px.data(), 64 * scale * 4, int64_t(px.size()), &w, &h),
                  int(px.size()));
        return px;
    };
    const uint32_t colour = region(4)[0] & 0xFFFFFF;
    for (int scale : {3, 1, 5}) {
        ASSERT_EQ(gl_renderer_set_internal_scale_live(scale), scale);
        const std::vector<uint32_t> px = region(scale);
        size_t off = 0;
        for (uint32_t p : px) off += (p & 0xFFFFFF) != colour;
        EXPECT_EQ(off, 0u) << "at " << scale;
    }
}

TEST_F(GlDynres, ARefusedAllocationKeepsTheOldScaleAndPicture) {
    start(2);
    draw_shapes();
    const std::vector<uint32_t> before = gl_test_display(2);
    // No limit and no budget known: the change asks for a 32768-pixel surface, which the GPU refuses.
    g_gl_scale.gpu_dim_limit = 0;
    g_gl_scale.vram_budget_bytes = 0;
    testing::internal::CaptureStdout();
    const int got = gl_renderer_set_internal_scale_live(32);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got, 0);
    EXPECT_NE(out.find("psxzorv: dynamic resolution 2x -> 32x refused (the surface could not be allocated)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(g_gl_scale.internal_scale, 2);
    EXPECT_EQ(g_gl_scale.surface_scale, 2);
    EXPECT_EQ(g_gl_scale.surface_scale_allocated, 2);
    EXPECT_EQ(g_gl_scale.dynres_ceiling, 2);
    EXPECT_EQ(stats().refused, 1u);
    EXPECT_EQ(stats().steps, 0u);
    EXPECT_EQ(gl_test_differing(gl_test_display(2), before), 0u);
    draw_shapes();  // still drawing at 2
    EXPECT_EQ(gl_test_differing(gl_test_display(2), before), 0u);
}

TEST_F(GlDynres, LiveChangeClampsToTheGpuLimitAndBudget) {
    struct Case {
        int limit;
        uint64_t budget_mib;
        int asked;
        int want;
    };
    const Case cases[] = {
        {4096, 2048, 32, 4},  // 4 x 1024 = 4096
        {0, 16, 6, 2},        // 2² x 4 MiB = 16 MiB
        {0, 0, 0, 1},         // levels below 1 become 1
        {0, 0, -3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        start(2);
        g_gl_scale.gpu_dim_limit = c.limit;
        g_gl_scale.vram_budget_bytes = c.budget_mib * 1024 * 1024;
        EXPECT_EQ(gl_renderer_set_internal_scale_live(c.asked), c.want);
        EXPECT_EQ(g_gl_scale.internal_scale, c.want);
        EXPECT_EQ(g_gl_scale.requested_scale, c.want);
        EXPECT_EQ(g_gl_scale.dynres_ceiling, c.want);
        TearDown();
    }
}

TEST_F(GlDynres, RequestsStayBetweenOneAndTheCeiling) {
    start(4);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 0) << "no ceiling before dynamic resolution";
    gl_renderer_set_dynamic_resolution(1);
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 4);
    struct Step {
        int asked, want;
    };
    for (const Step s : {Step{0, 1}, Step{-2, 1}, Step{3, 3}, Step{99, 4}}) {
        EXPECT_EQ(gl_renderer_step_internal_scale_now(s.asked), 1) << s.asked;
        EXPECT_EQ(g_gl_scale.internal_scale, s.want) << s.asked;
    }
    // An asynchronous request waits for the present's apply point.
    EXPECT_EQ(gl_renderer_request_internal_scale(2), 1);
    EXPECT_EQ(g_gl_scale.internal_scale, 4);
    EXPECT_EQ(stats().pending, 2);
    dyn_apply_pending();
    EXPECT_EQ(g_gl_scale.internal_scale, 2);
    EXPECT_EQ(stats().pending, 0);
    // Turning dynamic resolution off asks for the ceiling again.
    gl_renderer_set_dynamic_resolution(0);
    EXPECT_EQ(gl_renderer_dynamic_resolution_ceiling(), 0);
    dyn_apply_pending();
    EXPECT_EQ(g_gl_scale.internal_scale, 4);
}

TEST_F(GlDynres, AChangeCarriesTheDisplayAreaAndRedrawsEveryCell) {
    struct Case {
        const char* name;
        int area_right, area_bottom;
        int rects;
    };
    const Case cases[] = {
        {"drawing area inside the display", 319, 239, 1},
        {"drawing area beside it", 700, 479, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(4);
        g_gpu.display_disabled = 0;
        g_gpu.display_area_x = 0;
        g_gpu.display_area_y = 0;
        g_gpu.hres1 = 1;
        g_gpu.hres2 = 0;
        g_gpu.h_display_x1 = g_gpu.h_display_x2 = 0;
        g_gpu.v_display_y1 = g_gpu.v_display_y2 = 0;
        GL_BACKEND.set_draw_area(0, 0, c.area_right, c.area_bottom);
        for (uint64_t& row : g_gl_present.cells) row = 0;
        ASSERT_EQ(gl_renderer_set_internal_scale_live(2), 2);
        EXPECT_EQ(stats().rects, c.rects);
        for (uint64_t row : g_gl_present.cells) EXPECT_EQ(row, ~uint64_t(0));
        EXPECT_EQ(g_gl_coh.mask_stencil_current, 0);
        TearDown();
    }
}

// With the render thread running a step is a ring record that the render thread applies: the
// emulation thread never takes the context, and a level already recorded is not sent again.
TEST_F(GlDynres, AStepWhileTheRenderThreadRunsIsAppliedThereWithoutTheContext) {
    start(4);
    gr_install_table(&GL_BACKEND, GR_BACKEND_OPENGL);
    gl_renderer_set_dynamic_resolution(1);
    ASSERT_EQ(gl_renderer_render_thread_start(2), 1);
    const uint64_t steps = stats().steps;
    RenderThreadStats before{}, after{};
    rt_get_stats(&before);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    EXPECT_EQ(gl_renderer_step_internal_scale_now(2), 1);
    EXPECT_EQ(gl_renderer_request_internal_scale(0), 1);
    EXPECT_EQ(stats().current_scale, 1) << "the last recorded step";
    EXPECT_EQ(stats().pending, 0);
    rt_drain();
    rt_get_stats(&after);
    EXPECT_EQ(after.records - before.records, 2u) << "one record per new level";
    EXPECT_EQ(after.acquires, before.acquires);
    EXPECT_EQ(g_gl_scale.internal_scale, 1);
    const GlDynresStats s = stats();
    EXPECT_EQ(s.steps - steps, 2u);
    EXPECT_EQ(s.last_from, 2);
    EXPECT_EQ(s.last_to, 1);
}

}  // namespace

}  // namespace gl_dynres_test
