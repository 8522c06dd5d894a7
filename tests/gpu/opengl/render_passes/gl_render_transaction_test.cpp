// Render transactions of the OpenGL renderer: begin refusals, pictures added to a generation in
// phase order, writes outside the rectangle journaled and rolled back, and VRAM put back after a pass.
#include <gtest/gtest.h>

#include <string>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/interpolation/gl_pass_generations.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "tests/gpu/opengl/gl_session.h"

namespace gl_render_transaction_test {

namespace {

constexpr uint16_t kRed = 0x001F;

uint32_t surface_rgb(int x, int y) {
    uint8_t px[4] = {};
    gl_read_rect(g_gl.hr_fbo, x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
}

uint32_t texture_rgb(GLuint texture, int x, int y) {
    GLuint fbo = 0;
    glf.GenFramebuffers(1, &fbo);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, fbo);
    glf.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    uint8_t px[4] = {};
    glf.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.DeleteFramebuffers(1, &fbo);
    return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
}

std::string reason() {
    GlPassBeginDiag d{};
    gl_renderer_pass_begin_diag(&d);
    return d.reason != nullptr ? d.reason : "";
}

// The generation the last pass wrote.
const PassGeneration& written() {
    GlPassBeginDiag d{};
    gl_renderer_pass_begin_diag(&d);
    return *pass_generation_record(d.generation);
}

class GlRenderTransactions : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        gl_renderer_set_interpolation(1, 2, 60.0, 120.0, 60.0);
        gl_renderer_set_interpolation_source(1);
        // The picture interpolation holds: a 64 x 48 display at the origin.
        ASSERT_EQ(interp_capture(g_gl.hr_fbo, 1, 0, 0, 64, 48, 0, 1, 0, 0, 0, 0, 1), 2);
    }
    void TearDown() override {
        if (render_pass_open()) gl_renderer_local_view_end(0);
        gl_renderer_set_interpolation(0, 0, 60.0, 0.0, 0.0);
        stop_renderer();
    }
};

TEST_F(GlRenderTransactions, BeginRefusals) {
    const struct Row {
        int x, y, w, h, open_generation;
        const char* reason;
    } rows[] = {
        {0, 0, 0, 48, 1, "rect_range"},    {1000, 0, 25, 48, 1, "rect_range"}, {0, 500, 64, 13, 1, "rect_range"},
        {0, 0, 100, 100, 1, "capture_size"}, {0, 0, 64, 48, 0, "generation_state"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(gl_renderer_pass_begin(r.x, r.y, r.w, r.h, r.open_generation, 1, 0), 0) << r.reason;
        EXPECT_EQ(reason(), r.reason);
        EXPECT_EQ(render_pass_open(), 0) << r.reason;
    }
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 64, 48, 1, 1, 0), 1);
    EXPECT_EQ(gl_renderer_pass_begin(0, 0, 64, 48, 1, 1, 0), 0);
    EXPECT_EQ(reason(), "gl_active");
    EXPECT_EQ(render_pass_open(), 1) << "the open transaction stays";
    gl_renderer_pass_end(0, 1);
    gl_renderer_set_interpolation(0, 0, 60.0, 0.0, 0.0);
    EXPECT_EQ(gl_renderer_pass_unavailable(), 1);
    EXPECT_EQ(gl_renderer_pass_begin(0, 0, 64, 48, 1, 1, 0), 0);
    EXPECT_EQ(reason(), "gl_status");
}

TEST_F(GlRenderTransactions, PicturesJoinTheGenerationInPhaseOrder) {
    const GpuBackend& t = GL_BACKEND;
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 64, 48, 1, 2, 0), 1);
    t.fill_rect(16, 16, 16, 16, kRed);
    gl_renderer_pass_end(40000, 1);
    EXPECT_EQ(surface_rgb(20, 20), 0u) << "the surface is put back";
    const PassGeneration& g = written();
    ASSERT_EQ(g.picture_count, 2);
    const uint32_t first_40000 = g.pictures[1];
    EXPECT_EQ(texture_rgb(g.pictures[1], 20, 20), 0xF80000u) << "the pass's picture";
    EXPECT_EQ(texture_rgb(g.pictures[0], 20, 20), 0u) << "the real frame";
    EXPECT_EQ(g.frames, 2u);
    for (uint32_t phase : {20000u, 40000u}) {
        ASSERT_EQ(gl_renderer_pass_begin(0, 0, 64, 48, 0, 2, 0), 1);
        gl_renderer_pass_end(phase, 1);
    }
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 64, 48, 0, 2, 1), 1);
    gl_renderer_pass_end(0, 1);  // phase 0 adds nothing
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 64, 48, 0, 2, 1), 1);
    gl_renderer_pass_end(30000, 0);  // a failed pass adds nothing
    EXPECT_GE(gl_renderer_pass_backups_reused(), 2u);
    ASSERT_EQ(g.picture_count, 4);
    EXPECT_EQ(g.phases[0], 0u);
    EXPECT_EQ(g.phases[1], 20000u);
    EXPECT_EQ(g.phases[2], 40000u);
    EXPECT_EQ(g.phases[3], 40000u);
    EXPECT_EQ(g.pictures[2], first_40000) << "equal phases keep their arrival order";
}

TEST_F(GlRenderTransactions, WhileInterpolationShowsAWideSurfaceThePicturesAreTheWideOnesWithTheirMargins) {
    constexpr int kWidth = 96, kMargin = 16;  // the 64-pixel display with 16 more on each side
    glb_wide_configure(kWidth, kMargin);
    gl_renderer_set_wide_fast(1);
    const GLuint wide = wide_fbo_for(0);
    ASSERT_NE(wide, 0u);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, wide);
    glf.Disable(GL_SCISSOR_TEST);
    glf.ClearColor(0.0f, 1.0f, 0.0f, 1.0f);  // green margins; the centre comes from VRAM
    glf.Clear(GL_COLOR_BUFFER_BIT);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    ASSERT_EQ(interp_capture(wide, 1, 0, 0, kWidth, 48, 0, 0, 1, 0, 0, 0, 1), 2);

    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 64, 48, 1, 1, 0), 1) << reason();
    GlPassBeginDiag d{};
    gl_renderer_pass_begin_diag(&d);
    EXPECT_EQ(d.source_path, 1);
    EXPECT_EQ(d.wide, 1);
    EXPECT_EQ(d.requested_w, kWidth);
    gl_renderer_pass_end(30000, 1);
    const PassGeneration& g = written();
    EXPECT_EQ(g.wide, 1);
    ASSERT_EQ(g.picture_w, kWidth);
    EXPECT_EQ(texture_rgb(g.pictures[0], 4, 20), 0x00FF00u) << "the left margin";
    EXPECT_EQ(texture_rgb(g.pictures[0], kWidth - 4, 20), 0x00FF00u) << "the right margin";
    EXPECT_EQ(texture_rgb(g.pictures[0], kMargin + 20, 20), 0u) << "the centre, refreshed from VRAM";

    // Shown only while interpolation takes its pictures from a wide surface too.
    const PassGenerationFrame flip{g.cycle, 1u << 20, g.flip_x, g.flip_y, {g.identity[0], g.identity[1], g.identity[2]}};
    ASSERT_GE(pass_generation_choose(flip), 0);
    ASSERT_EQ(pass_generation_activate(1000, 1000), 1);
    PassGeneration& active = *pass_generation_record(pass_generation_active());
    active.wide = 0;  // as if captured from the VRAM picture
    EXPECT_EQ(pass_gen_present(1500), 0) << "another source path";
    active.wide = 1;
    EXPECT_EQ(pass_gen_present(1500), 1);
    pass_generations_reset();
    glb_wide_configure(0, 0);
}

TEST_F(GlRenderTransactions, AWriteOutsideTheRectangleIsJournaledAndRolledBack) {
    const GpuBackend& t = GL_BACKEND;
    const uint64_t journaled = gl_renderer_pass_journaled();
    const uint32_t leaks = gl_renderer_pass_leaks();
    ASSERT_EQ(gl_renderer_pass_begin(0, 0, 64, 48, 1, 1, 0), 1);
    t.fill_rect(200, 200, 16, 16, kRed);
    EXPECT_EQ(surface_rgb(205, 205), 0xF80000u) << "the write went ahead";
    gl_renderer_pass_end(30000, 1);
    EXPECT_EQ(gl_renderer_pass_journaled(), journaled + 1);
    EXPECT_EQ(gl_renderer_pass_leaks(), leaks);
    EXPECT_EQ(surface_rgb(205, 205), 0u);
    EXPECT_EQ(g_glb.vram[205 * 1024 + 205], 0u);
}

TEST_F(GlRenderTransactions, ALocalViewKeepsItsColourOnlyWhenAsked) {
    const GpuBackend& t = GL_BACKEND;
    gl_renderer_set_cpu_auth_dual(1);
    for (int keep : {0, 1}) {
        ASSERT_EQ(gl_renderer_local_view_begin(0, 0, 64, 48), 1) << keep;
        t.fill_rect(16, 16, 16, 16, kRed);
        EXPECT_EQ(gl_renderer_local_view_end(keep), 1);
        EXPECT_EQ(surface_rgb(20, 20), keep ? 0xF80000u : 0u) << keep;
        EXPECT_EQ(g_glb.vram[20 * 1024 + 20], 0u) << "the CPU copy is put back";
    }
    EXPECT_EQ(gl_renderer_local_view_end(0), 0) << "nothing open";
    gl_renderer_set_cpu_auth_dual(0);
    EXPECT_EQ(gl_renderer_local_view_unavailable(), 2);
}

}  // namespace

}  // namespace gl_render_transaction_test
