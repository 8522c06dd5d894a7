// Bloom-source mark of untextured drawing: with the post-effect mask wanted, 3D triangles and
// additive semi-transparent primitives set stencil bit 1 under their pixels, opaque 2D drawing
// clears it and other semi-transparent drawing keeps it; colours and mask bits are the same with
// the mask wanted or not, and without it bit 1 is never written.
#include <gtest/gtest.h>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/gl_settings.h"

namespace gl_untextured_bloom_test {

namespace {

class GlUntexturedBloom : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        postfx_reset();
        clear_stencil();
    }
    void TearDown() override {
        postfx_reset();
        GlTexturedTest<1>::TearDown();
    }

    static void clear_stencil() {
        gl_flush_batches(0x7F01);
        gl_bind_fb_redirect(GL_FRAMEBUFFER, g_gl.hr_fbo);
        glf.Disable(GL_SCISSOR_TEST);
        glf.StencilMask(0xFF);
        glf.ClearStencil(0);
        glf.Clear(GL_STENCIL_BUFFER_BIT);
        gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    }

    // Stencil value of the scaled surface at native pixel (x, y), after the batches are drawn.
    static uint8_t stencil(int x, int y) {
        gl_flush_batches(0x7F01);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
        glf.PixelStorei(GL_PACK_ALIGNMENT, 1);
        uint8_t s = 0;
        glf.ReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
        return s;
    }
    static bool bloom(int x, int y) { return (stencil(x, y) & 2) != 0; }

    // A triangle covering native pixels around (110, 105), 3D (precise and depth-armed) or not.
    static void triangle(bool three_d, uint16_t colour) {
        if (three_d) {
            table_->set_precise_triangle(1, 100 << 16, 100 << 16, 132 << 16, 100 << 16, 100 << 16, 132 << 16);
            table_->set_depth_triangle(1, 3000, 3000, 3000);
        }
        table_->draw_flat_triangle(100, 100, 132, 100, 100, 132, colour);
    }
    // A horizontal line through (110, 105); at scale 1 it is drawn at once, not batched.
    static void line(uint16_t colour) { table_->draw_line(100, 105, 130, 105, colour); }

    static void semi(int blend) { table_->set_semi_transparency(blend >= 0 ? 1 : 0, blend < 0 ? 0 : blend); }
};

TEST_F(GlUntexturedBloom, TrianglesMarkTheirPixelsByDepthAndBlend) {
    const struct {
        const char* name;
        bool three_d;
        int blend;  // -1 opaque
        bool marked;
    } cases[] = {
        {"opaque 3D", true, -1, true},       {"opaque 2D", false, -1, false}, {"mode 0 3D", true, 0, true},
        {"mode 0 2D", false, 0, false},      {"mode 1 2D", false, 1, true},   {"mode 2 2D", false, 2, false},
        {"mode 3 2D", false, 3, true},       {"mode 1 3D", true, 1, true},
    };
    gl_renderer_set_bloom(1.0f);
    for (const auto& c : cases) {
        clear_stencil();
        semi(c.blend);
        triangle(c.three_d, 0x001F);
        EXPECT_EQ(bloom(110, 105), c.marked) << c.name;
        EXPECT_FALSE(bloom(140, 105)) << c.name << ": outside the triangle";
    }
    semi(-1);
}

TEST_F(GlUntexturedBloom, ThreeDAndTwoDTrianglesInARowKeepTheirOwnMarks) {
    gl_renderer_set_bloom(1.0f);
    triangle(true, 0x001F);
    table_->draw_flat_triangle(200, 100, 232, 100, 200, 132, 0x001F);
    triangle(true, 0x001F);
    table_->draw_flat_triangle(300, 100, 332, 100, 300, 132, 0x001F);
    EXPECT_TRUE(bloom(110, 105));
    EXPECT_FALSE(bloom(210, 105));
    EXPECT_FALSE(bloom(310, 105));
}

TEST_F(GlUntexturedBloom, OpaqueTwoDDrawingClearsTheMarkAndOtherBlendsKeepIt) {
    const struct {
        const char* name;
        int blend;
        bool kept;
    } cases[] = {{"opaque", -1, false}, {"mode 0", 0, true}, {"mode 2", 2, true}, {"mode 3", 3, true}};
    gl_renderer_set_bloom(1.0f);
    for (const auto& c : cases) {
        clear_stencil();
        semi(-1);
        triangle(true, 0x7C00);
        ASSERT_TRUE(bloom(110, 105)) << c.name;
        semi(c.blend);
        triangle(false, 0x001F);
        EXPECT_EQ(bloom(110, 105), c.kept) << c.name << " triangle";

        clear_stencil();
        semi(-1);
        triangle(true, 0x7C00);
        semi(c.blend);
        line(0x03E0);
        EXPECT_EQ(bloom(110, 105), c.kept) << c.name << " line";
        EXPECT_TRUE(bloom(110, 110)) << c.name << ": beside the line";
    }
    semi(-1);
}

TEST_F(GlUntexturedBloom, AdditiveLinesMarkTheirPixels) {
    gl_renderer_set_bloom(1.0f);
    for (int blend : {1, 3}) {
        clear_stencil();
        semi(blend);
        line(0x03E0);
        EXPECT_TRUE(bloom(110, 105)) << "mode " << blend;
        EXPECT_FALSE(bloom(110, 107)) << "mode " << blend << ": off the line";
    }
    semi(-1);
}

TEST_F(GlUntexturedBloom, MaskPassesLeaveColourAndMaskBitsAlone) {
    // The same scene with the mask wanted and not: VRAM words equal, bit 1 only with the mask.
    auto scene = [] {
        clear_stencil();
        std::vector<uint16_t> zero(1024 * 512, 0);
        table_->vram_transfer_in(0, 0, 1024, 512, zero.data());
        table_->set_mask_bits(1, 0);
        semi(-1);
        triangle(true, 0x001F);
        table_->set_mask_bits(0, 0);
        semi(1);
        triangle(false, 0x0C63);
        semi(3);
        table_->draw_line(100, 125, 130, 125, 0x7C00);
        semi(0);
        table_->draw_flat_triangle(100, 120, 132, 120, 100, 140, 0x03E0);
        semi(-1);
        std::vector<uint16_t> words(40 * 45);
        table_->vram_transfer_out(96, 98, 40, 45, words.data());
        return words;
    };
    const std::vector<uint16_t> plain = scene();
    gl_flush_batches(0x7F01);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> s(40 * 45, 0xFF);
    glf.ReadPixels(96, 98, 40, 45, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(s[i] & 2, 0) << "pixel " << i << " marked without the mask";
    gl_renderer_set_bloom(1.0f);
    const std::vector<uint16_t> masked = scene();
    EXPECT_TRUE(bloom(110, 125)) << "the additive line";
    EXPECT_EQ(masked, plain);
}

}  // namespace

}  // namespace gl_untextured_bloom_test
