// Surface and pass steps: a new scaled VRAM surface with its stencil and depth cleared, a refused one,
// the rescale pass set-up against leftover state, the wide lookup that never allocates, the blit
// with a scissor left on, and the verification read-back into grow-only buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_pass_surfaces.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace gl_pass_surfaces_test {

namespace {

constexpr const char* kVertex = R"(#version 330 core
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
})";
constexpr const char* kFragment = R"(#version 330 core
uniform sampler2D u_src;
out vec4 frag;
void main() { frag = texture(u_src, vec2(0.5)); })";

GLuint make_target(int w, int h, GLuint* tex) {
    *tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    GLuint fbo = 0;
    make_fbo(&fbo, *tex, 0);
    return fbo;
}

void clear_to(GLuint fbo, float r, float g, float b) {
    gl_bind_fb_redirect(GL_FRAMEBUFFER, fbo);
    glf.Disable(GL_SCISSOR_TEST);
    glf.ColorMask(1, 1, 1, 1);
    glf.ClearColor(r, g, b, 1.0f);
    glf.Clear(GL_COLOR_BUFFER_BIT);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
}

uint32_t pixel(GLuint fbo, int x, int y) {
    uint8_t v[4] = {};
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, fbo);
    glf.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, v);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
}

class GlPassSurfaces : public GlTexturedTest<2> {
protected:
    void SetUp() override {
        GlTexturedTest<2>::SetUp();
        if (IsSkipped()) return;
        gl_wide_reset();
        pass_verify_set_region(0, 0, 0, 0);
    }
    void TearDown() override {
        if (ready_) {
            gl_wide_reset();
            pass_verify_set_region(0, 0, 0, 0);
            glf.Disable(GL_SCISSOR_TEST);
            glcap_disable(GL_BLEND);
            glcap_disable(GL_STENCIL_TEST);
            glf.ColorMask(1, 1, 1, 1);
            glf.UseProgram(0);
            glf.BindVertexArray(0);
        }
        GlTexturedTest<2>::TearDown();
    }
};

TEST_F(GlPassSurfaces, NewScaledSurfaceIsCompleteWithStencilZeroAndDepthOne) {
    GLuint tex = 0, rb = 0, fbo = 0;
    glf.Enable(GL_SCISSOR_TEST);  // a scissor left on must not limit the clears
    glf.Scissor(0, 0, 1, 1);
    ASSERT_EQ(hr_alloc_surface(3, &tex, &rb, &fbo), 1);
    EXPECT_NE(tex, 0u);
    EXPECT_NE(rb, 0u);
    GLint w = 0, h = 0;
    glf.BindTexture(GL_TEXTURE_2D, tex);
    glf.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glf.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(w, 3072);
    EXPECT_EQ(h, 1536);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, fbo);
    EXPECT_EQ(glf.CheckFramebufferStatus(GL_READ_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    for (const int at : {0, 1500}) {
        uint8_t stencil = 0xEE;
        float depth = -1.0f;
        glf.PixelStorei(GL_PACK_ALIGNMENT, 1);
        glf.ReadPixels(at * 2, at, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
        glf.ReadPixels(at * 2, at, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(stencil, 0) << at;
        EXPECT_EQ(depth, 1.0f) << at;
    }
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.DeleteFramebuffers(1, &fbo);
    glf.DeleteRenderbuffers(1, &rb);
    glf.DeleteTextures(1, &tex);
}

TEST_F(GlPassSurfaces, SurfaceBeyondTheGpuLimitIsRefusedWithNothingKept) {
    GLint max_size = 0;
    glf.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    const int scale = max_size / 1024 + 1;
    GLuint tex = 7, rb = 7, fbo = 7;
    EXPECT_EQ(hr_alloc_surface(scale, &tex, &rb, &fbo), 0);
    EXPECT_EQ(tex, 0u);
    EXPECT_EQ(rb, 0u);
    EXPECT_EQ(fbo, 0u);
    EXPECT_EQ(glf.GetError(), GLenum(GL_NO_ERROR));
    // The renderer's own surface still works.
    GLuint t2 = 0, r2 = 0, f2 = 0;
    ASSERT_EQ(hr_alloc_surface(1, &t2, &r2, &f2), 1);
    glf.DeleteFramebuffers(1, &f2);
    glf.DeleteRenderbuffers(1, &r2);
    glf.DeleteTextures(1, &t2);
}

TEST_F(GlPassSurfaces, RescalePassDrawsOnlyItsViewportWhateverStateWasLeft) {
    GLuint src_tex = 0, dst_tex = 0;
    const GLuint src = make_target(4, 4, &src_tex);
    const GLuint dst = make_target(64, 64, &dst_tex);
    clear_to(src, 0.0f, 1.0f, 0.0f);
    clear_to(dst, 1.0f, 0.0f, 0.0f);
    const GLuint program = build_program_ex(kVertex, kFragment, 0);
    ASSERT_NE(program, 0u);
    // State a previous pass could leave behind.
    glf.Enable(GL_SCISSOR_TEST);
    glf.Scissor(0, 0, 1, 1);
    glcap_enable(GL_BLEND);
    glf.BlendFuncSeparate(GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO);
    glcap_enable(GL_STENCIL_TEST);
    glf.ColorMask(0, 0, 0, 0);
    glf.ActiveTexture(GL_TEXTURE3);

    dyn_pass_begin(program, dst, 16, 8, 32, 16, src_tex);
    glf.Uniform1i(glf.GetUniformLocation(program, "u_src"), 0);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    glf.BlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);

    const uint32_t green = 0xFF00FF00u, red = 0xFF0000FFu;
    EXPECT_EQ(pixel(dst, 16, 8), green);
    EXPECT_EQ(pixel(dst, 47, 23), green);
    EXPECT_EQ(pixel(dst, 15, 8), red);
    EXPECT_EQ(pixel(dst, 48, 23), red);
    EXPECT_EQ(pixel(dst, 16, 24), red);
    glf.DeleteProgram(program);
    glf.DeleteFramebuffers(1, &src);
    glf.DeleteFramebuffers(1, &dst);
    glf.DeleteTextures(1, &src_tex);
    glf.DeleteTextures(1, &dst_tex);
}

TEST_F(GlPassSurfaces, WideLookupFindsOnlySurfacesAlreadyMade) {
    EXPECT_EQ(pass_wide_fbo_for(0), 0u);  // no wide width configured
    glb_wide_configure(432, 48);
    EXPECT_EQ(pass_wide_fbo_for(320), 0u);  // configured, nothing made: the lookup does not allocate
    for (const GlWideSlot& slot : gl_wide_state().slots) EXPECT_EQ(slot.fbo, 0u);
    const GLuint made = wide_fbo_for(320);
    ASSERT_NE(made, 0u);
    EXPECT_EQ(pass_wide_fbo_for(320), made);
    EXPECT_EQ(pass_wide_fbo_for(0), 0u);
    glb_wide_configure(0, 0);
    EXPECT_EQ(pass_wide_fbo_for(320), 0u);
}

TEST_F(GlPassSurfaces, BlitCopiesTheRectangleDespiteAScissorAndUnbinds) {
    GLuint a_tex = 0, b_tex = 0;
    const GLuint a = make_target(32, 32, &a_tex);
    const GLuint b = make_target(32, 32, &b_tex);
    clear_to(a, 0.0f, 0.0f, 1.0f);
    clear_to(b, 1.0f, 1.0f, 1.0f);
    glf.Enable(GL_SCISSOR_TEST);
    glf.Scissor(0, 0, 1, 1);
    pass_blit(a, b, 0, 0, 10, 12, 8, 4, GL_COLOR_BUFFER_BIT);
    GLint draw = -1, read = -1;
    glf.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glf.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_EQ(draw, 0);
    EXPECT_EQ(read, 0);
    const uint32_t blue = 0xFFFF0000u, white = 0xFFFFFFFFu;
    EXPECT_EQ(pixel(b, 10, 12), blue);
    EXPECT_EQ(pixel(b, 17, 15), blue);
    EXPECT_EQ(pixel(b, 18, 15), white);
    EXPECT_EQ(pixel(b, 17, 16), white);
    EXPECT_EQ(pixel(b, 9, 12), white);
    glf.DeleteFramebuffers(1, &a);
    glf.DeleteFramebuffers(1, &b);
    glf.DeleteTextures(1, &a_tex);
    glf.DeleteTextures(1, &b_tex);
}

TEST_F(GlPassSurfaces, VerifyReadGivesTheScaledColourAndTheWordsOfTheRegion) {
    const uint16_t words[2 * 3] = {0x001F, 0x03E0, 0x7C00, 0x8000, 0x7FFF, 0x1234};
    table_->vram_transfer_in(100, 50, 3, 2, words);
    flush_cpu_upload();
    pack_flush();
    uint8_t* colour = nullptr;
    uint16_t* raw = nullptr;
    size_t colour_cap = 0, raw_cap = 0;
    EXPECT_EQ(pass_verify_read(&colour, &colour_cap, &raw, &raw_cap), 0);  // no region
    EXPECT_EQ(colour, nullptr);

    pass_verify_set_region(100, 50, 3, 2);
    ASSERT_EQ(pass_verify_read(&colour, &colour_cap, &raw, &raw_cap), 1);
    EXPECT_EQ(colour_cap, size_t(3 * 2 * 2 * 2 * 4));
    EXPECT_EQ(raw_cap, size_t(3 * 2 * 2));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(raw[i], words[i]) << i;
    // Row 0 of the scaled read holds VRAM (100, 50) twice, then (101, 50).
    uint8_t expect[4];
    surface_rgba(200, 100, expect);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(colour[c], expect[c]);
    EXPECT_EQ(colour[0], 248);  // 0x001F is full red (five bits, shifted up)
    EXPECT_EQ(colour[4 * 2 + 1], 248);  // 0x03E0 full green, two surface pixels on
    const uint8_t* row_two = colour + 6 * 4 * 2;  // surface row 2 is VRAM row 51
    EXPECT_EQ(row_two[3], 255);  // 0x8000 carries the mask bit

    // A smaller region keeps the buffers; a region leaving VRAM reads nothing.
    uint8_t* kept = colour;
    pass_verify_set_region(0, 0, 1, 1);
    ASSERT_EQ(pass_verify_read(&colour, &colour_cap, &raw, &raw_cap), 1);
    EXPECT_EQ(colour, kept);
    EXPECT_EQ(colour_cap, size_t(3 * 2 * 2 * 2 * 4));
    pass_verify_set_region(1020, 0, 8, 1);
    EXPECT_EQ(pass_verify_read(&colour, &colour_cap, &raw, &raw_cap), 0);
    std::free(colour);
    std::free(raw);
}

}  // namespace

}  // namespace gl_pass_surfaces_test
