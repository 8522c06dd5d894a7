// The mask-bit stencil rebuild of the scaled VRAM surface and the wide surfaces: only the dirty
// rectangle above scale 1, the whole surfaces at scale 1, nothing while the stencils are valid.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/drawing/gl_mask_stencils.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace gl_mask_stencils_test {

namespace {

// Sets colour alpha (the mask bit) over a rectangle of surface pixels without touching the stencil.
void paint_mask(GLuint fbo, int x, int y, int w, int h) {
    gl_bind_fb_redirect(GL_FRAMEBUFFER, fbo);
    glf.Enable(GL_SCISSOR_TEST);
    glf.Scissor(x, y, w, h);
    glf.ColorMask(1, 1, 1, 1);
    glf.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glf.Clear(GL_COLOR_BUFFER_BIT);
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
}

uint8_t stencil_at(GLuint fbo, int x, int y) { return gl_test_stencil_at(fbo, x, y) & 1; }

template <int Scale>
class GlMaskStencils : public GlTexturedTest<Scale> {
protected:
    void SetUp() override {
        GlTexturedTest<Scale>::SetUp();
        if (this->IsSkipped()) return;
        flush_cpu_upload();  // the cleared VRAM reaches the surface before the test paints it
        gl_wide_reset();
        g_gl_coh.stencil_rebuild = GlRect{};
        g_gl_coh.mask_stencil_current = 1;
    }
    void TearDown() override {
        if (this->ready_) {
            gl_wide_reset();
            g_gl_coh.stencil_rebuild = GlRect{};
            g_gl_coh.mask_stencil_current = 1;
        }
        GlTexturedTest<Scale>::TearDown();
    }
};

using GlMaskStencilsScaled = GlMaskStencils<2>;
using GlMaskStencilsNative = GlMaskStencils<1>;

TEST_F(GlMaskStencilsScaled, OnlyTheDirtyRectangleIsRebuilt) {
    paint_mask(g_gl.hr_fbo, 0, 0, 2 * 200, 2 * 100);  // VRAM (0..199, 0..99)
    rect_add(&g_gl_coh.stencil_rebuild, 10, 20, 49, 29);
    g_gl_coh.mask_stencil_current = 0;
    rebuild_mask_stencils();
    EXPECT_EQ(stencil_at(g_gl.hr_fbo, 2 * 10, 2 * 20), 1);
    EXPECT_EQ(stencil_at(g_gl.hr_fbo, 2 * 49 + 1, 2 * 29 + 1), 1);
    EXPECT_EQ(stencil_at(g_gl.hr_fbo, 2 * 50, 2 * 25), 0);  // masked but outside the rectangle
    EXPECT_EQ(stencil_at(g_gl.hr_fbo, 2 * 30, 2 * 30), 0);
    EXPECT_EQ(g_gl_coh.mask_stencil_current, 1);
    EXPECT_EQ(g_gl_coh.stencil_rebuild.valid, 0);
}

TEST_F(GlMaskStencilsScaled, ValidStencilsAreLeftAlone) {
    paint_mask(g_gl.hr_fbo, 0, 0, 64, 64);
    rect_add(&g_gl_coh.stencil_rebuild, 0, 0, 31, 31);
    rebuild_mask_stencils();  // still valid
    EXPECT_EQ(stencil_at(g_gl.hr_fbo, 4, 4), 0);
    EXPECT_EQ(g_gl_coh.stencil_rebuild.valid, 1);
}

// Mask checking switched on is what asks for the rebuild.
TEST_F(GlMaskStencilsScaled, SwitchingMaskCheckingOnRebuilds) {
    paint_mask(g_gl.hr_fbo, 2 * 300, 2 * 300, 2, 2);
    rect_add(&g_gl_coh.stencil_rebuild, 300, 300, 300, 300);
    g_gl_coh.mask_stencil_current = 0;
    this->table_->set_mask_bits(0, 1);
    EXPECT_EQ(stencil_at(g_gl.hr_fbo, 2 * 300 + 1, 2 * 300 + 1), 1);
    EXPECT_EQ(g_gl_coh.mask_stencil_current, 1);
    this->table_->set_mask_bits(0, 0);
}

TEST_F(GlMaskStencilsScaled, WideSurfacesRebuildTheirDirtyMargins) {
    this->table_->wide_configure(400, 20);
    this->table_->wide_set_target(0);
    this->table_->wide_disable_target();
    int w = 0, h = 0;
    const GLuint wide = wide_fbo_for_key(0, &w, &h);
    ASSERT_NE(wide, 0u);
    paint_mask(wide, 0, 0, w, h);
    wst_add(0, 0, 0, 400, 4);
    g_gl_coh.mask_stencil_current = 0;
    rebuild_mask_stencils();
    EXPECT_EQ(stencil_at(wide, 2 * 5, 2 * 2), 1);    // left margin
    EXPECT_EQ(stencil_at(wide, 2 * 390, 2 * 2), 1);  // right margin
    EXPECT_EQ(stencil_at(wide, 2 * 200, 2 * 2), 0);  // the centre comes with the composite
    const GlWideSlot& slot = gl_wide_state().slots[0];
    EXPECT_EQ(slot.sx0, 20);
    EXPECT_EQ(slot.sx1, 380);
}

TEST_F(GlMaskStencilsNative, TheWholeSurfacesAreRebuiltAtScaleOne) {
    this->table_->wide_configure(400, 20);
    this->table_->wide_set_target(0);
    this->table_->wide_disable_target();
    const GLuint wide = wide_fbo_for_key(0, nullptr, nullptr);
    ASSERT_NE(wide, 0u);
    paint_mask(g_gl.hr_fbo, 1000, 500, 24, 12);
    paint_mask(wide, 200, 300, 1, 1);
    wst_add(0, 0, 0, 1, 1);
    g_gl_coh.mask_stencil_current = 0;
    rebuild_mask_stencils();
    EXPECT_EQ(stencil_at(g_gl.hr_fbo, 1023, 511), 1);
    EXPECT_EQ(stencil_at(g_gl.hr_fbo, 999, 511), 0);
    EXPECT_EQ(stencil_at(wide, 200, 300), 1);
    EXPECT_EQ(gl_wide_state().slots[0].sx1, 0);
}

}  // namespace

}  // namespace gl_mask_stencils_test
