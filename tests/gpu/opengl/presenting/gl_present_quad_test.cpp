// The present quad: when a shrunk high-scale source is resolved by area, and the inset texture
// rectangle with and without the row flip.
#include <gtest/gtest.h>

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
        present_target_quad(g_gl.hr_tex, 0, 0, r.sw, r.sh, 0, 0, 0, r.dw, r.dh, 1024.0f, 512.0f, 1, 1, r.scale);
        EXPECT_EQ(sharp_mode(), r.sharp) << r.scale << " " << r.dw;
    }
}

TEST_F(GlPresentQuad, TheTextureRectangleIsInsetAndFlippedOnRequest) {
    float uv[4] = {};
    present_target_quad(g_gl.hr_tex, 16, 32, 64, 128, 0, 0, 0, 64, 128, 1024.0f, 512.0f, 0, 0, 1);
    glf.GetUniformfv(g_gl.present_prog, g_gl_u.present.uv_rect, uv);
    EXPECT_FLOAT_EQ(uv[0], 16.5f / 1024.0f);
    EXPECT_FLOAT_EQ(uv[1], 159.5f / 512.0f);
    EXPECT_FLOAT_EQ(uv[2], 79.5f / 1024.0f);
    EXPECT_FLOAT_EQ(uv[3], 32.5f / 512.0f);
    present_target_quad(g_gl.hr_tex, 16, 32, 64, 128, 0, 0, 0, 64, 128, 1024.0f, 512.0f, 1, 0, 2);
    glf.GetUniformfv(g_gl.present_prog, g_gl_u.present.uv_rect, uv);
    EXPECT_FLOAT_EQ(uv[0], 16.25f / 1024.0f) << "the inset is half a texel at scale 2";
    EXPECT_FLOAT_EQ(uv[1], 32.25f / 512.0f);
    EXPECT_FLOAT_EQ(uv[3], 159.75f / 512.0f);
}

}  // namespace

}  // namespace gl_present_quad_test
