// Built-in bloom and FXAA over fixed pictures on a 64 x 64 window, compared with golden pictures of
// our own in tests/data/gl within a small tolerance; each run's picture goes to the scene folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/gl_services.h"
#include "tests/gpu/software/software_scene_png.h"
#include "support/scratch_dir.h"

namespace gl_postfx_golden_test {

namespace {

constexpr int kSize = 64;

// The window as 0xFFRRGGBB pixels, top row first.
std::vector<uint32_t> window_picture() {
    std::vector<uint8_t> rgba(size_t(kSize) * kSize * 4);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.ReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> out(size_t(kSize) * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = &rgba[(size_t(kSize - 1 - y) * kSize + x) * 4];
            out[size_t(y) * kSize + x] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    return out;
}

// At most 1 % of the pixels may differ by more than 4 in a channel (another driver's rounding).
void expect_golden(const std::string& name) {
    const std::vector<uint32_t> got = window_picture();
    const std::string shot = (std::filesystem::path(scene_png_folder()) / name).string();
    scene_png_write(shot, got.data(), kSize, kSize);
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    const std::string golden = (std::filesystem::path(PSXZORV_TEST_DATA) / "gl" / name).string();
    ASSERT_TRUE(gl_test_png_read(golden, &want, &w, &h)) << name << " (this run's picture: " << shot << ")";
    ASSERT_EQ(w, kSize);
    ASSERT_EQ(h, kSize);
    size_t off = 0;
    for (size_t i = 0; i < got.size(); ++i)
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs(int((got[i] >> shift) & 0xFF) - int((want[i] >> shift) & 0xFF)) > 4) {
                ++off;
                break;
            }
    EXPECT_LE(off, got.size() / 100) << off << " pixels differ from " << name;
}

class GlPostfxGolden : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        postfx_reset();
    }
    void TearDown() override {
        gl_renderer_set_post_aa(0);
        postfx_reset();
        GlTexturedTest<1>::TearDown();
    }
    testsupport::ScopedEnv no_env_shader_{"PSX_POST_SHADER", nullptr};
    testsupport::ScopedEnv no_env_bloom_{"PSX_BLOOM", nullptr};
};

TEST_F(GlPostfxGolden, BloomGlowsAroundTheMaskedLightOnly) {
    gl_renderer_set_bloom(2.0f);
    // 3D marks (stencil value 2) over VRAM (0, 0, 32, 32): the window's top-left quarter.
    gl_bind_fb_redirect(GL_FRAMEBUFFER, g_gl.hr_fbo);
    glf.StencilMask(0xFF);
    glf.ClearStencil(0);
    glf.Clear(GL_STENCIL_BUFFER_BIT);
    glf.Enable(GL_SCISSOR_TEST);
    glf.Scissor(0, 0, 32, 32);
    glf.ClearStencil(2);
    glf.Clear(GL_STENCIL_BUFFER_BIT);
    glf.Disable(GL_SCISSOR_TEST);
    glf.ClearStencil(0);
    // Dark ground, a white light and an orange bar inside the marks, the same light outside them.
    paint(0, 0, kSize, kSize, 0.15f, 0.15f, 0.2f);
    paint(8, 40, 16, 16, 1.0f, 1.0f, 1.0f);
    paint(2, 34, 28, 3, 1.0f, 0.6f, 0.1f);
    paint(40, 8, 16, 16, 1.0f, 1.0f, 1.0f);
    postfx_note_source(g_gl.hr_fbo, g_gl.hr_tex, 0, 0, kSize, kSize, 1024, 512);
    postfx_present(1, 1, 0, 0, kSize, kSize);
    ASSERT_EQ(g_pfx_counters.bloom_runs, 1u);
    expect_golden("postfx_bloom.png");
}

TEST_F(GlPostfxGolden, FxaaSmoothsTheEdgesOfAFixedPicture) {
    // The two goldens differ little, so each row also checks that its own slot ran and the other
    // did not.
    const struct {
        unsigned mode;
        int slot, other;
        const char* golden;
    } rows[] = {{1, kPfxSlotFxaa, kPfxSlotFxaaHq, "postfx_fxaa.png"},
                {2, kPfxSlotFxaaHq, kPfxSlotFxaa, "postfx_fxaa_hq.png"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.golden);
        postfx_reset();
        gl_renderer_set_post_aa(row.mode);
        // A shallow and a steep staircase, a one-pixel line and a disc.
        paint(0, 0, kSize, kSize, 0.05f, 0.05f, 0.1f);
        for (int y = 0; y < 32; ++y) paint(0, 32 + y, 2 * y / 3 + 4, 1, 0.9f, 0.9f, 0.8f);
        for (int x = 0; x < 24; ++x) paint(36 + x, 36, 1, x / 3 + 2 + x, 0.2f, 0.7f, 0.3f);
        for (int i = 0; i < 28; ++i) paint(4 + i, 4 + i / 2, 1, 1, 1.0f, 1.0f, 1.0f);
        for (int y = -10; y <= 10; ++y)
            for (int x = -10; x <= 10; ++x)
                if (x * x + y * y <= 100) paint(48 + x, 14 + y, 1, 1, 0.9f, 0.2f, 0.2f);
        postfx_present(1, 1, 0, 0, kSize, kSize);
        EXPECT_EQ(g_pfx_counters.aa_runs, 1u);
        EXPECT_NE(s_pfx[row.slot].passes[0].program, 0u);
        EXPECT_EQ(s_pfx[row.other].loaded, 0);
        EXPECT_EQ(s_pfx[row.other].passes[0].program, 0u);
        expect_golden(row.golden);
    }
}

}  // namespace

}  // namespace gl_postfx_golden_test
