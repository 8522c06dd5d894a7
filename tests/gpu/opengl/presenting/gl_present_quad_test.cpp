// The present quad: when a shrunk high-scale source is resolved by area (the full present program)
// and when the plain program draws the picture alone, and the inset texture rectangle with and
// without the row flip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_local_views.h"

namespace gl_present_quad_test {

namespace {

using GlPresentQuad = GlTexturedTest<2>;

int sharp_mode(void) {
    GLint v = -1;
    glf.GetUniformiv(g_gl.present_prog, g_gl_u.present.sharp, &v);
    return v;
}

// The texture rectangle's first value in the plain program.
float plain_u0(void) {
    float uv[4] = {};
    glf.GetUniformfv(g_gl.present_plain_prog, g_gl_u.present_plain.uv_rect, uv);
    return uv[0];
}

// Marks both programs' uniforms, so that the next quad shows which program it set up.
void mark_programs(void) {
    glf.UseProgram(g_gl.present_prog);
    glf.Uniform1i(g_gl_u.present.sharp, -1);
    glf.UseProgram(g_gl.present_plain_prog);
    glf.Uniform4f(g_gl_u.present_plain.uv_rect, -1.0f, -1.0f, -1.0f, -1.0f);
    glf.UseProgram(0);
}

TEST_F(GlPresentQuad, AShrunkHighScaleSourceIsResolvedByArea) {
    const struct {
        int scale, sw, sh, dw, dh, sharp;
    } rows[] = {
        {4, 320, 240, 640, 480, 3},   // 4 x 320 / 640 = 2 > 1.25
        {1, 320, 240, 640, 480, 0},   // scale 1 never
        {2, 320, 240, 640, 480, 0},   // 2 x 320 / 640 = 1
        {2, 320, 240, 500, 480, 3},   // 640 / 500 = 1.28
        {2, 320, 240, 520, 480, 0},   // 640 / 520 = 1.23
        {4, 320, 240, 0, 480, 0},     // empty destination
    };
    for (const auto& r : rows) {
        mark_programs();
        present_target_quad(g_gl.hr_tex, 0, 0, r.sw, r.sh, 0, 0, 0, r.dw, r.dh, 1024.0f, 512.0f, 1, 1, r.scale);
        // Without the resolve, scanlines or a gamma the plain program draws and the full one is left alone.
        EXPECT_EQ(sharp_mode(), r.sharp == 3 ? 3 : -1) << r.scale << " " << r.dw;
        EXPECT_EQ(plain_u0() == -1.0f, r.sharp == 3) << r.scale << " " << r.dw;
    }
}

TEST_F(GlPresentQuad, TheTextureRectangleIsInsetAndFlippedOnRequest) {
    float uv[4] = {};
    present_target_quad(g_gl.hr_tex, 16, 32, 64, 128, 0, 0, 0, 64, 128, 1024.0f, 512.0f, 0, 0, 1);
    glf.GetUniformfv(g_gl.present_plain_prog, g_gl_u.present_plain.uv_rect, uv);
    EXPECT_FLOAT_EQ(uv[0], 16.5f / 1024.0f);
    EXPECT_FLOAT_EQ(uv[1], 159.5f / 512.0f);
    EXPECT_FLOAT_EQ(uv[2], 79.5f / 1024.0f);
    EXPECT_FLOAT_EQ(uv[3], 32.5f / 512.0f);
    present_target_quad(g_gl.hr_tex, 16, 32, 64, 128, 0, 0, 0, 64, 128, 1024.0f, 512.0f, 1, 0, 2);
    glf.GetUniformfv(g_gl.present_prog, g_gl_u.present.uv_rect, uv);  // resolved: the full program
    EXPECT_FLOAT_EQ(uv[0], 16.25f / 1024.0f) << "the inset is half a texel at scale 2";
    EXPECT_FLOAT_EQ(uv[1], 32.25f / 512.0f);
    EXPECT_FLOAT_EQ(uv[3], 159.75f / 512.0f);
}

// The window's 64 x 64 RGBA pixels.
std::vector<uint8_t> window_pixels(void) {
    std::vector<uint8_t> pixels(64 * 64 * 4);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The plain program draws what the full one draws without its effects, pixel for pixel: every
// filter and 5-bit expansion, a source of 24 x 20 texels stretched over the 64 x 64 window.
TEST_F(GlPresentQuad, ThePlainProgramShowsWhatTheFullOneShowsWithoutEffects) {
    std::vector<uint8_t> texels(24 * 20 * 4);
    uint32_t seed = 0x2468ACEu;
    for (uint8_t& t : texels) {
        seed = seed * 1664525u + 1013904223u;
        t = uint8_t(seed >> 24);
    }
    const GLuint texture = make_tex(GL_RGBA8, 24, 20, GL_RGBA, GL_UNSIGNED_BYTE);
    glf.BindTexture(GL_TEXTURE_2D, texture);
    glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 24, 20, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    for (const int smooth : {0, 1}) {
        for (const int flip : {0, 1}) {
            mark_programs();
            present_target_quad(texture, 0, 0, 24, 20, smooth, 0, 0, 64, 64, 24.0f, 20.0f, flip, 0, 1);
            ASSERT_NE(plain_u0(), -1.0f) << "the plain program drew";
            const std::vector<uint8_t> plain = window_pixels();
            ASSERT_NE(std::count(plain.begin(), plain.end(), plain[0]), std::ptrdiff_t(plain.size())) << "a picture was read";
            float uv[4] = {};
            glf.GetUniformfv(g_gl.present_plain_prog, g_gl_u.present_plain.uv_rect, uv);
            // The full program with the same picture, its effects off.
            const GlPresentUniforms& u = g_gl_u.present;
            glf.Viewport(0, 0, 64, 64);
            glf.BindTexture(GL_TEXTURE_2D, texture);
            glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
            glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
            glf.UseProgram(g_gl.present_prog);
            glf.Uniform1i(u.tex, 0);
            glf.Uniform1f(u.gamma, 1.0f);
            glf.Uniform1i(u.chroma, 0);
            glf.Uniform1i(u.expand, flip);
            glf.Uniform1i(u.sharp, 0);
            glf.Uniform1i(u.scanline, 0);
            glf.Uniform4f(u.uv_rect, uv[0], uv[1], uv[2], uv[3]);
            glf.BindVertexArray(g_gl.empty_vao);
            glf.DrawArrays(GL_TRIANGLES, 0, 3);
            glf.BindVertexArray(0);
            glf.UseProgram(0);
            const std::vector<uint8_t> full = window_pixels();
            for (size_t i = 0; i < full.size(); ++i) {
                ASSERT_EQ(plain[i], full[i]) << "smooth " << smooth << " expand " << flip << " byte " << i;
            }
        }
    }
    glf.DeleteTextures(1, &texture);
}

}  // namespace

}  // namespace gl_present_quad_test
