// Feature switches of the OpenGL renderer: what each setter keeps of its argument, when precise
// vertex data is wanted, and (with a context) that a change draws pending work first and reaches
// the draw programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"

namespace gl_feature_settings_test {

namespace {

class GlFeatureSettings : public ::testing::Test {
protected:
    void SetUp() override { gl_renderer_settings_reset(); }
    void TearDown() override {
        postfx_reset();
        gl_renderer_settings_reset();
        g_gl_present = GlPresentState{};
    }
};

TEST_F(GlFeatureSettings, IntegerSettersKeepOnlyTheirRange) {
    const struct {
        const char* name;
        void (*set)(int);
        int (*get)(void);
        int in, stored;
    } cases[] = {
        {"post aa 3", [](int v) { gl_renderer_set_post_aa(unsigned(v)); }, gl_renderer_post_aa, 3, 0},
        {"post aa -1", [](int v) { gl_renderer_set_post_aa(unsigned(v)); }, gl_renderer_post_aa, -1, 0},
        {"post aa 2", [](int v) { gl_renderer_set_post_aa(unsigned(v)); }, gl_renderer_post_aa, 2, 2},
        {"dither 7", [](int v) { gl_renderer_set_dithering(unsigned(v)); }, gl_renderer_dithering, 7, 0},
        {"dither -1", [](int v) { gl_renderer_set_dithering(unsigned(v)); }, gl_renderer_dithering, -1, 0},
        {"dither 2", [](int v) { gl_renderer_set_dithering(unsigned(v)); }, gl_renderer_dithering, 2, 2},
        {"seam -5", gl_renderer_set_pgxp_seam, gl_renderer_get_pgxp_seam, -5, 0},
        {"seam 9", gl_renderer_set_pgxp_seam, gl_renderer_get_pgxp_seam, 9, 2},
        {"seam 1", gl_renderer_set_pgxp_seam, gl_renderer_get_pgxp_seam, 1, 1},
        {"aniso 0", [](int v) { gl_renderer_set_texture_lod(1, v); }, gl_renderer_anisotropy, 0, 1},
        {"aniso 64", [](int v) { gl_renderer_set_texture_lod(1, v); }, gl_renderer_anisotropy, 64, 16},
        {"aniso 5", [](int v) { gl_renderer_set_texture_lod(1, v); }, gl_renderer_anisotropy, 5, 5},
        {"lod flag", [](int v) { gl_renderer_set_texture_lod(v, 4); }, gl_renderer_texture_lod, 7, 1},
        {"wide fast", gl_renderer_set_wide_fast, gl_renderer_get_wide_fast, 5, 1},
        {"texwin batch", gl_renderer_set_texture_window_batching, gl_renderer_get_texture_window_batching, 0, 0},
        {"depth", gl_renderer_set_pgxp_depth, gl_renderer_get_pgxp_depth, -3, 1},
        {"colour", gl_renderer_set_pgxp_color_perspective, gl_renderer_get_pgxp_color_perspective, 2, 1},
        {"chroma", gl_renderer_set_fmv_chroma_smoothing, gl_renderer_fmv_chroma_smoothing, 9, 1},
        {"accurate", gl_renderer_set_accurate_blending, gl_renderer_accurate_blending, 0, 0},
    };
    for (const auto& c : cases) {
        gl_renderer_settings_reset();
        c.set(c.in);
        EXPECT_EQ(c.get(), c.stored) << c.name;
    }
}

TEST_F(GlFeatureSettings, PostGammaIsFiniteClampedAndSnapsToOne) {
    const struct {
        float in, stored;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 1.0f},
                 {std::numeric_limits<float>::infinity(), 1.0f},
                 {0.1f, 0.5f},
                 {1.004f, 1.0f},
                 {0.996f, 1.0f},
                 {1.006f, 1.006f},
                 {4.0f, 3.0f},
                 {2.2f, 2.2f}};
    for (const auto& c : cases) {
        gl_renderer_settings_reset();
        gl_renderer_set_post_gamma(c.in);
        EXPECT_FLOAT_EQ(gl_renderer_get_post_gamma(), c.stored) << c.in;
    }
}

// A gamma change alters the picture over unchanged VRAM: the next two presents must not be skipped.
TEST_F(GlFeatureSettings, AGammaChangeForcesTwoPresentsAndAnUnchangedOneDoesNot) {
    g_gl_present.countdown = 0;
    g_gl_present.state_word = 7;
    g_gl_present.cells[3] = 0;
    g_gl.hold_kind = 2;
    gl_renderer_set_post_gamma(1.003f);  // still 1.0
    EXPECT_EQ(g_gl_present.countdown, 0);
    EXPECT_EQ(g_gl_present.state_word, 7);
    gl_renderer_set_post_gamma(1.8f);
    EXPECT_EQ(g_gl_present.countdown, 2);
    EXPECT_EQ(g_gl_present.state_word, -1);
    EXPECT_EQ(g_gl_present.cells[3], ~0ull);
    EXPECT_EQ(g_gl.hold_kind, 0);
    g_gl.hold_kind = 0;
}

TEST_F(GlFeatureSettings, ScanlineStrengthIsClampedAndItsReaderToleratesNull) {
    const struct {
        float in, stored;
    } cases[] = {{-0.5f, 0.0f}, {1.5f, 1.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases) {
        gl_renderer_set_scanlines(1, c.in);
        float strength = -1.0f;
        EXPECT_EQ(gl_renderer_get_scanlines(&strength), 1);
        EXPECT_FLOAT_EQ(strength, c.stored) << c.in;
    }
    gl_renderer_set_scanlines(0, 0.7f);
    EXPECT_EQ(gl_renderer_get_scanlines(nullptr), 0);
}

TEST_F(GlFeatureSettings, DisplayAspectFallsBackTo4By3) {
    const struct {
        int w, h, want_w, want_h;
    } cases[] = {{16, 0, 4, 3}, {0, 9, 4, 3}, {-16, 9, 4, 3}, {16, 9, 16, 9}, {21, 9, 21, 9}};
    for (const auto& c : cases) {
        gl_renderer_set_display_aspect(c.w, c.h);
        EXPECT_EQ(gl_renderer_settings().aspect_w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(gl_renderer_settings().aspect_h, c.want_h) << c.w << "x" << c.h;
    }
}

TEST_F(GlFeatureSettings, MovieFilterIgnoresValuesAboveThree) {
    gl_renderer_set_fmv_filter(2);
    gl_renderer_set_fmv_filter(9);
    EXPECT_EQ(gl_renderer_settings().fmv_filter, 2);
    gl_renderer_set_fmv_filter(0);
    EXPECT_EQ(gl_renderer_settings().fmv_filter, 0);
}

TEST_F(GlFeatureSettings, PreciseDataIsWantedWhileAnyPreciseFeatureOrTheMaskIsOn) {
    const struct {
        const char* name;
        void (*apply)(void);
        int wanted;
    } cases[] = {
        {"nothing", [] {}, 0},
        {"depth", [] { gl_renderer_set_pgxp_depth(1); }, 1},
        {"colour", [] { gl_renderer_set_pgxp_color_perspective(1); }, 1},
        {"seam", [] { gl_renderer_set_pgxp_seam(2); }, 1},
        {"seam back off", [] { gl_renderer_set_pgxp_seam(1); gl_renderer_set_pgxp_seam(0); }, 0},
        {"bloom mask", [] { gl_renderer_set_bloom(1.0f); }, 1},
    };
    for (const auto& c : cases) {
        postfx_reset();
        gl_renderer_settings_reset();
        c.apply();
        EXPECT_EQ(gl_renderer_pgxp_render_wanted(), c.wanted) << c.name;
    }
}

// With a context: a change draws the pending primitives with the old value and reaches both draw
// programs; the same value again neither flushes nor writes.
using GlFeatureSettingsLive = GlTexturedTest<1>;

uint64_t site_count(int table, uint32_t site) {
    for (const GlSiteEntry& e : g_gl_sites[table])
        if (e.site == site) return e.count;
    return 0;
}

GLint program_int(GLuint program, const char* name) {
    GLint value = -99;
    glf.GetUniformiv(program, glf.GetUniformLocation(program, name), &value);
    return value;
}

TEST_F(GlFeatureSettingsLive, DitheringFlushesOnceAndReachesBothPrograms) {
    constexpr uint32_t kDitherSite = 0x0C03;
    const uint64_t before = site_count(1, kDitherSite);
    table_->draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x1F);
    ASSERT_GT(g_flat_batch.count, 0);
    gl_renderer_set_dithering(2);
    EXPECT_EQ(g_flat_batch.count, 0);
    EXPECT_EQ(site_count(1, kDitherSite), before + 1);
    EXPECT_EQ(program_int(g_gl.flat_prog, "u_dither"), 2);
    EXPECT_EQ(program_int(g_gl.tex_prog, "u_dither"), 2);
    table_->draw_flat_triangle(0, 0, 10, 0, 0, 10, 0x1F);
    gl_renderer_set_dithering(2);
    EXPECT_GT(g_flat_batch.count, 0);
    EXPECT_EQ(site_count(1, kDitherSite), before + 1);
    gl_flush_batches(0x7F02);
}

TEST_F(GlFeatureSettingsLive, AccurateBlendingAndAnisotropyReachThePrograms) {
    gl_renderer_set_accurate_blending(0);
    EXPECT_EQ(program_int(g_gl.flat_prog, "u_accurate"), 0);
    EXPECT_EQ(program_int(g_gl.tex_prog, "u_accurate"), 0);
    gl_renderer_set_accurate_blending(1);
    EXPECT_EQ(program_int(g_gl.tex_prog, "u_accurate"), 1);
    gl_renderer_set_texture_lod(1, 40);
    EXPECT_EQ(program_int(g_gl.tex_prog, "u_aniso"), 16);
    gl_renderer_set_texture_lod(0, 1);
    EXPECT_EQ(program_int(g_gl.tex_prog, "u_aniso"), 1);
    EXPECT_EQ(glf.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace

}  // namespace gl_feature_settings_test
