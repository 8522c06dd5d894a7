// The XR desktop mirror switch and the colour copies into XR layer images: gamma and sRGB decoding,
// the flip, the GL state left as it was, and the window rectangle copied into a layer image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_present_xr.h"

namespace gl_present_xr_test {

namespace {

TEST(XrMirror, ModeFromTheVariable) {
    const struct {
        const char* value;
        int mode;
    } rows[] = {{nullptr, 1}, {"", 1},     {"0", 0},     {"off", 1}, {"00", 0}, {"sbs", 2},  {"both", 2},
                {"2", 2},     {"right", 3}, {"r", 3},    {"3", 3},   {"left", 1}, {"22", 1}, {"Right", 1}};
    for (const auto& row : rows) EXPECT_EQ(xr_mirror_mode_parse(row.value), row.mode) << (row.value ? row.value : "unset");
}

TEST(XrMirror, NeverActiveWithoutASession) { EXPECT_EQ(xr_mirror_active(), 0); }

class GlXrCopy : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        target_ = make_tex(GL_RGBA8, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE);
        glf.GenFramebuffers(1, &fbo_);
        gl_real_bind_framebuffer(GL_FRAMEBUFFER, fbo_);
        glf.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
        // Source: bottom row grey 128, top row white.
        const uint8_t px[2 * 2 * 4] = {128, 128, 128, 255, 128, 128, 128, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        source_ = make_tex(GL_RGBA8, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE);
        glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glf.BindTexture(GL_TEXTURE_2D, 0);
    }
    void TearDown() override {
        if (ready_) {
            gl_real_bind_framebuffer(GL_FRAMEBUFFER, 0);
            glf.DeleteFramebuffers(1, &fbo_);
            glf.DeleteTextures(1, &target_);
            glf.DeleteTextures(1, &source_);
            glf.Viewport(0, 0, 1, 1);
            glcap_disable(GL_BLEND);
        }
        GlTexturedTest<1>::TearDown();
    }
    // The red channel of the target at (x, y).
    int red_at(int x, int y) {
        uint8_t px[4] = {};
        gl_real_bind_framebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glf.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return px[0];
    }
    GLuint target_ = 0, fbo_ = 0, source_ = 0;
};

TEST_F(GlXrCopy, GammaAndSrgbDecodingAtAPixel) {
    const struct {
        int linear;
        float gamma;
        double expected;  // of the grey 128 / 255 texel
    } rows[] = {
        {0, 1.0f, 128.0},
        {0, 2.2f, 255.0 * std::pow(128.0 / 255.0, 1.0 / 2.2)},
        {1, 1.0f, 255.0 * std::pow((128.0 / 255.0 + 0.055) / 1.055, 2.4)},
        {1, 2.0f, 255.0 * std::pow((std::sqrt(128.0 / 255.0) + 0.055) / 1.055, 2.4)},
    };
    for (const auto& row : rows) {
        gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
        ASSERT_EQ(openxr_color_draw(source_, 4, 2, 1, row.linear, row.gamma), 1);
        EXPECT_NEAR(red_at(0, 0), row.expected, 1.5) << row.linear << " " << row.gamma;  // flip: bottom stays bottom
        EXPECT_EQ(red_at(0, 1), 255);
    }
}

TEST_F(GlXrCopy, WithoutFlipTheImageIsUpsideDown) {
    gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    ASSERT_EQ(openxr_color_draw(source_, 4, 2, 0, 0, 1.0f), 1);
    EXPECT_EQ(red_at(0, 0), 255);
    EXPECT_EQ(red_at(3, 1), 128);
}

TEST_F(GlXrCopy, TheGlStateIsRestored) {
    gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    glf.Viewport(1, 1, 3, 1);
    glcap_enable(GL_BLEND);
    glf.ColorMask(1, 0, 1, 1);
    glf.ActiveTexture(GL_TEXTURE3);
    glf.UseProgram(0);
    ASSERT_EQ(openxr_color_draw(source_, 4, 2, 1, 0, 1.0f), 1);
    GLint viewport[4] = {}, unit = 0, program = -1, mask[4] = {};
    glf.GetIntegerv(GL_VIEWPORT, viewport);
    glf.GetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glf.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    glf.GetIntegerv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[2], 3);
    EXPECT_EQ(unit, GL_TEXTURE3);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(mask[1], 0);
    EXPECT_EQ(mask[2], 1);
    EXPECT_TRUE(glf.IsEnabled(GL_BLEND));
    glf.ColorMask(1, 1, 1, 1);
    glf.ActiveTexture(GL_TEXTURE0);
}

TEST_F(GlXrCopy, RefusesWhatCannotBeDrawn) {
    EXPECT_EQ(openxr_color_draw(0, 4, 2, 0, 0, 1.0f), 0);
    EXPECT_EQ(openxr_color_draw(source_, 0, 2, 0, 0, 1.0f), 0);
    const GlPresentState saved = g_gl_present;
    g_gl_present.viewport_w = 0;
    EXPECT_EQ(openxr_copy_native(0, target_, 4, 2), 0);  // nothing presented yet
    g_gl_present = saved;
}

TEST_F(GlXrCopy, TheWindowRectangleGoesIntoTheLayerImage) {
    gl_real_bind_framebuffer(GL_FRAMEBUFFER, 0);
    glf.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glf.Clear(GL_COLOR_BUFFER_BIT);
    glf.Enable(GL_SCISSOR_TEST);
    glf.Scissor(2, 2, 4, 2);
    glf.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glf.Clear(GL_COLOR_BUFFER_BIT);
    glf.Disable(GL_SCISSOR_TEST);
    const GlPresentState saved = g_gl_present;
    g_gl_present.viewport_x = 2, g_gl_present.viewport_y = 2, g_gl_present.viewport_w = 4, g_gl_present.viewport_h = 2;
    gl_real_bind_framebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    EXPECT_EQ(openxr_copy_native(0, target_, 4, 2), 1);
    GLint draw = 0;
    glf.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(static_cast<GLuint>(draw), fbo_);
    EXPECT_EQ(red_at(0, 0), 255);  // linear decoding keeps 1.0
    EXPECT_EQ(red_at(3, 1), 255);
    g_gl_present = saved;
}

}  // namespace

}  // namespace gl_present_xr_test
