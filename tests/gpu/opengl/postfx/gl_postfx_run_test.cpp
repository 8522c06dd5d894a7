// Post-processing runner on a 64 x 64 window: a two-pass preset over a painted rectangle read back
// with glReadPixels, overrides, tiny rectangles, surface sizes, history and reuse on generated
// frames, a pass that does not compile, the mask from stencil value 2, the present's call; and the
// settings entries (bloom, preset selection, overrides, the debug report).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/gte/gte_postfx_projection.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "support/scratch_dir.h"

namespace gl_postfx_run_test {

namespace {

TEST(PfxProjection, UniformFromThePublishedProjection) {
    const struct {
        bool published;
        GtePostfxProjection p;
        float aspect;
        float want[4];
    } rows[] = {
        {false, {}, 4.0f / 3.0f, {0.9375f, 0.5f, 0.5f, 4.0f / 3.0f}},
        {true, {256, 160 << 16, 120 << 16}, 2.0f, {0.9375f, 0.5f, 0.5f, 2.0f}},
        {true, {120, 256 << 16, 60 << 16}, 2.0f, {2.0f, 0.7f, 0.75f, 2.0f}},
        {true, {0, (160 << 16) + 0xFFFF, 0}, 1.0f, {0.9375f, 0.5f, 0.5f, 1.0f}},  // fractions dropped
        {true, {480, -(16 << 16), -5 << 16}, 1.0f, {0.5f, 0.5f - 176.0f / 240.0f, 0.5f, 1.0f}},
    };
    for (const auto& row : rows) {
        float out[4];
        pfx_projection_uniform(row.published ? &row.p : nullptr, row.aspect, out);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], row.want[i]) << row.p.h << " term " << i;
    }
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

struct Rgb {
    int r, g, b;
};

Rgb window_pixel(int x, int y) {
    uint8_t px[4] = {};
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return Rgb{px[0], px[1], px[2]};
}

void expect_near(Rgb got, Rgb want, const char* what) {
    EXPECT_NEAR(got.r, want.r, 2) << what;
    EXPECT_NEAR(got.g, want.g, 2) << what;
    EXPECT_NEAR(got.b, want.b, 2) << what;
}

const char* const kHalf = "void main() { o = vec4(texture(u_tex, v_uv).rgb * 0.5, 1.0); }\n";
const char* const kAdd = "void main() { o = vec4(texture(u_prev, v_uv).rgb + u_add, 1.0); }\n";
const char* const kTwoPass =
    "pfx 1\n"
    "pass half\n shader half.glsl\n input u_tex source\n scale 0.5\n"
    "pass add\n shader add.glsl\n input u_prev previous\n uniform u_add 0.25 0 0\n";

class GlPostfxRun : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        postfx_reset();
        paint(0, 0, 64, 64, 0.0f, 0.0f, 0.0f);
    }
    void TearDown() override {
        postfx_reset();
        GlTexturedTest<1>::TearDown();
    }

    // Writes the shader files and the preset into the scratch folder and selects it.
    void select(const std::string& preset, std::initializer_list<std::pair<const char*, const char*>> shaders) {
        for (const auto& s : shaders) write_file(dir_.file(s.first), s.second);
        write_file(dir_.file("chain.pfx"), preset);
        gl_renderer_set_post_shader(dir_.file("chain.pfx").c_str());
    }

    testsupport::ScratchDir dir_{"postfx"};
    testsupport::ScopedEnv no_env_shader_{"PSX_POST_SHADER", nullptr};
    testsupport::ScopedEnv no_env_bloom_{"PSX_BLOOM", nullptr};
};

TEST_F(GlPostfxRun, TwoPassChainDrawsIntoTheRectangleOnly) {
    select(kTwoPass, {{"half.glsl", kHalf}, {"add.glsl", kAdd}});
    ASSERT_EQ(gl_renderer_post_shader_loaded(), 1);
    paint(0, 0, 64, 64, 0.8f, 0.4f, 0.2f);
    postfx_present(1, 1, 8, 8, 32, 16);
    expect_near(window_pixel(20, 15), {166, 51, 26}, "inside");
    expect_near(window_pixel(8, 8), {166, 51, 26}, "first pixel");
    expect_near(window_pixel(39, 23), {166, 51, 26}, "last pixel");
    expect_near(window_pixel(40, 15), {204, 102, 51}, "right of it");
    expect_near(window_pixel(20, 24), {204, 102, 51}, "above it");
    EXPECT_EQ(s_pfx[kPfxSlotUser].passes[0].w, 16);
    EXPECT_EQ(s_pfx[kPfxSlotUser].passes[0].h, 8);
}

TEST_F(GlPostfxRun, OverrideReplacesThePresetValuesKeepingTheirCount) {
    select(kTwoPass, {{"half.glsl", kHalf}, {"add.glsl", kAdd}});
    psx_host_set_post_uniform("u_add", 0.0f, 0.5f, 0.0f, 1.0f);
    paint(0, 0, 64, 64, 0.8f, 0.4f, 0.2f);
    postfx_present(1, 1, 8, 8, 32, 16);
    expect_near(window_pixel(20, 15), {102, 178, 26}, "overridden");
}

TEST_F(GlPostfxRun, RectanglesUnderEightPixelsRunNothing) {
    select(kTwoPass, {{"half.glsl", kHalf}, {"add.glsl", kAdd}});
    const struct {
        const char* name;
        int x, y, w, h;
    } cases[] = {
        {"7 wide", 20, 0, 7, 600},
        {"7 high", 0, 20, 64, 7},
        {"mostly left of the window", -60, 0, 67, 64},
        {"mostly above the window", 0, 57, 64, 40},
    };
    for (const auto& c : cases) {
        paint(0, 0, 64, 64, 0.8f, 0.4f, 0.2f);
        postfx_present(1, 1, c.x, c.y, c.w, c.h);
        expect_near(window_pixel(0, 0), {204, 102, 51}, c.name);
        expect_near(window_pixel(62, 62), {204, 102, 51}, c.name);
        expect_near(window_pixel(23, 23), {204, 102, 51}, c.name);
    }
    paint(0, 0, 64, 64, 0.8f, 0.4f, 0.2f);
    postfx_present(1, 1, -4, -4, 16, 16);  // clipped to 12 x 12 at the corner
    expect_near(window_pixel(0, 0), {166, 51, 26}, "clipped corner");
    expect_near(window_pixel(12, 12), {204, 102, 51}, "beyond the clipped corner");
}

TEST_F(GlPostfxRun, SmallScaleStillGetsOnePixel) {
    select("pfx 1\npass a\n shader half.glsl\n input u_tex source_down\n scale 0.1\n"
           "pass b\n shader copy.glsl\n input u_prev a\n",
           {{"half.glsl", kHalf}, {"copy.glsl", "void main() { o = texture(u_prev, v_uv); }\n"}});
    paint(0, 0, 64, 64, 0.8f, 0.4f, 0.2f);
    postfx_present(1, 1, 0, 0, 40, 8);
    EXPECT_EQ(s_pfx[kPfxSlotUser].passes[0].w, 4);
    EXPECT_EQ(s_pfx[kPfxSlotUser].passes[0].h, 1);
    EXPECT_EQ(s_pfx[kPfxSlotUser].passes[0].down_h, 1);
    expect_near(window_pixel(10, 4), {102, 51, 26}, "through the 1-pixel surface");
}

TEST_F(GlPostfxRun, HistorySeesTheLastRealFrameOnly) {
    select("pfx 1\npass acc\n shader acc.glsl\n input u_hist history\n",
           {{"acc.glsl", "void main() { o = vec4(texture(u_hist, v_uv).rgb + vec3(0.25), 1.0); }\n"}});
    const struct {
        int real;
        int grey;
    } steps[] = {{1, 64}, {1, 128}, {0, 191}, {1, 191}, {1, 255}};
    int n = 0;
    for (const auto& s : steps) {
        paint(0, 0, 64, 64, 0.0f, 0.0f, 0.0f);
        postfx_present(0, s.real, 16, 16, 16, 16);
        const std::string what = "step " + std::to_string(n++);
        expect_near(window_pixel(20, 20), {s.grey, s.grey, s.grey}, what.c_str());
    }
}

TEST_F(GlPostfxRun, GeneratedFramesReuseMarkedPassesAtTheirSize) {
    select("pfx 1\npass a\n shader half.glsl\n input u_tex source\n generated reuse\n"
           "pass b\n shader copy.glsl\n input u_prev a\n generated reuse\n",
           {{"half.glsl", kHalf}, {"copy.glsl", "void main() { o = texture(u_prev, v_uv); }\n"}});
    paint(0, 0, 64, 64, 0.8f, 0.4f, 0.2f);
    postfx_present(1, 1, 8, 8, 32, 16);
    expect_near(window_pixel(20, 15), {102, 51, 26}, "real frame");
    paint(0, 0, 64, 64, 0.0f, 0.0f, 1.0f);
    postfx_present(0, 0, 8, 8, 32, 16);
    EXPECT_EQ(g_pfx_counters.passes_reused, 1u);
    expect_near(window_pixel(20, 15), {102, 51, 26}, "generated frame shows the kept result");
    paint(0, 0, 64, 64, 0.0f, 0.0f, 1.0f);
    postfx_present(0, 0, 8, 8, 40, 16);  // a new size runs the pass once
    EXPECT_EQ(g_pfx_counters.passes_reused, 1u);
    expect_near(window_pixel(20, 15), {0, 0, 128}, "new size");
}

TEST_F(GlPostfxRun, PassThatDoesNotCompileTurnsTheChainOffOnce) {
    testing::internal::CaptureStdout();
    select("pfx 1\npass good\n shader half.glsl\n input u_tex source\npass broken\n shader bad.glsl\n",
           {{"half.glsl", kHalf}, {"bad.glsl", "void main() { o = vec4(1.0) }\n"}});
    paint(0, 0, 64, 64, 0.8f, 0.4f, 0.2f);
    postfx_present(1, 1, 8, 8, 32, 16);
    postfx_present(1, 1, 8, 8, 32, 16);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "pass 'broken' did not compile; effect off\n";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find(line), out.rfind(line));
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
    expect_near(window_pixel(20, 15), {204, 102, 51}, "the last pass never drew");
    char json[512];
    ASSERT_GT(gl_renderer_post_shader_debug(json, sizeof json), 0);
    EXPECT_NE(std::string(json).find("\"status\":\"pass 'broken' did not compile\""), std::string::npos) << json;
}

// The mask preset shows the mask picture as grey.
class GlPostfxMask : public GlPostfxRun {
protected:
    void SetUp() override {
        GlPostfxRun::SetUp();
        if (IsSkipped()) return;
        select("pfx 1\npass m\n shader m.glsl\n input u_m mask\n",
               {{"m.glsl", "void main() { o = vec4(vec3(texture(u_m, v_uv).r), 1.0); }\n"}});
        // Stencil value 2 over VRAM columns [0, 16) of rows [0, 32); 1 (the mask bit) elsewhere.
        gl_bind_fb_redirect(GL_FRAMEBUFFER, g_gl.hr_fbo);
        glf.StencilMask(0xFF);
        glf.ClearStencil(1);
        glf.Clear(GL_STENCIL_BUFFER_BIT);
        glf.Enable(GL_SCISSOR_TEST);
        glf.Scissor(0, 0, 16, 32);
        glf.ClearStencil(2);
        glf.Clear(GL_STENCIL_BUFFER_BIT);
        glf.Disable(GL_SCISSOR_TEST);
        glf.ClearStencil(0);
        gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    }
};

TEST_F(GlPostfxMask, MaskIsOneUnderStencilValueTwoWithTheFirstRowAtTheTop) {
    ASSERT_EQ(pfx_mask_wanted(), 1);
    // VRAM (0, 0, 32, 64) shown in window (0, 0, 32, 64): the marked corner is the top-left quarter.
    postfx_note_source(g_gl.hr_fbo, g_gl.hr_tex, 0, 0, 32, 64, 1024, 512);
    postfx_present(1, 1, 0, 0, 32, 64);
    expect_near(window_pixel(4, 60), {255, 255, 255}, "top left");
    expect_near(window_pixel(20, 60), {0, 0, 0}, "top right");
    expect_near(window_pixel(4, 4), {0, 0, 0}, "bottom left");
    // An interpolated present keeps the last scene frame's mask.
    paint(0, 0, 64, 64, 0.5f, 0.5f, 0.5f);
    postfx_present(0, 1, 0, 0, 32, 64);
    expect_near(window_pixel(4, 60), {255, 255, 255}, "kept");
    expect_near(window_pixel(20, 60), {0, 0, 0}, "kept");
}

TEST_F(GlPostfxMask, WithoutAnyScenePictureTheMaskChainIsSkipped) {
    paint(0, 0, 64, 64, 0.5f, 0.5f, 0.5f);
    postfx_present(0, 1, 0, 0, 32, 64);
    expect_near(window_pixel(4, 60), {128, 128, 128}, "untouched");
    postfx_present(1, 1, 0, 0, 32, 64);  // a scene frame without a noted source
    expect_near(window_pixel(4, 60), {128, 128, 128}, "still untouched");
}

TEST_F(GlPostfxMask, CentreSpanOfZeroPixelsDrawsOnlyTheMainSource) {
    postfx_note_source(g_gl.hr_fbo, g_gl.hr_tex, 16, 0, 32, 64, 1024, 512);  // no marks
    postfx_note_center(g_gl.hr_fbo, g_gl.hr_tex, 0, 0, 0, 64, 10, 320, 1024, 512);
    postfx_present(1, 1, 0, 0, 32, 64);
    expect_near(window_pixel(0, 60), {0, 0, 0}, "empty centre");
    postfx_note_source(g_gl.hr_fbo, g_gl.hr_tex, 16, 0, 32, 64, 1024, 512);
    postfx_note_center(g_gl.hr_fbo, g_gl.hr_tex, 0, 0, 16, 64, 0, 32, 1024, 512);
    postfx_present(1, 1, 0, 0, 32, 64);
    expect_near(window_pixel(4, 60), {255, 255, 255}, "centre over the left half");
    expect_near(window_pixel(20, 60), {0, 0, 0}, "main source on the right");
}

TEST_F(GlPostfxMask, BuiltInBloomGlowsOnlyOverMaskedPixels) {
    gl_renderer_set_post_shader(nullptr);
    gl_renderer_set_bloom(1.0f);
    // A bright square over the marked corner and over unmarked pixels beside it.
    paint(0, 0, 64, 64, 0.2f, 0.2f, 0.2f);
    paint(4, 36, 24, 24, 1.0f, 1.0f, 1.0f);
    paint(18, 0, 12, 64, 1.0f, 1.0f, 1.0f);
    const Rgb masked_before = window_pixel(12, 34), unmasked = window_pixel(40, 40);
    postfx_note_source(g_gl.hr_fbo, g_gl.hr_tex, 0, 0, 32, 64, 1024, 512);
    postfx_present(1, 1, 0, 0, 32, 64);
    EXPECT_EQ(g_pfx_counters.bloom_runs, 1u);
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
    const Rgb masked_after = window_pixel(12, 34);
    EXPECT_GT(masked_after.r, masked_before.r + 8) << "glow below the bright square, inside the mask";
    expect_near(window_pixel(40, 40), unmasked, "outside the destination");
    expect_near(window_pixel(12, 10), {51, 51, 51}, "unmasked, far from light");
    // A generated frame reuses the bright and blur passes.
    postfx_present(0, 0, 0, 0, 32, 64);
    EXPECT_EQ(g_pfx_counters.passes_reused, 7u);
}

TEST_F(GlPostfxRun, BuiltInFxaaSoftensAnEdgeAndSkipsGeneratedFrames) {
    gl_renderer_set_post_shader(nullptr);
    for (const unsigned mode : {1u, 2u}) {
        gl_renderer_set_post_aa(mode);
        paint(0, 0, 64, 64, 0.0f, 0.0f, 0.0f);
        // A diagonal staircase edge.
        for (int y = 0; y < 64; ++y) paint(0, y, y, 1, 1.0f, 1.0f, 1.0f);
        const uint64_t runs = g_pfx_counters.aa_runs;
        postfx_present(1, 1, 0, 0, 64, 64);
        EXPECT_EQ(g_pfx_counters.aa_runs, runs + 1) << mode;
        const Rgb edge = window_pixel(31, 32), flat = window_pixel(5, 50);
        EXPECT_GT(edge.r, 8) << mode << ": the edge pixel takes some of its neighbour";
        EXPECT_LT(edge.r, 247) << mode;
        expect_near(flat, {255, 255, 255}, "flat area");
        postfx_present(0, 0, 0, 0, 64, 64);
        EXPECT_EQ(g_pfx_counters.aa_runs, runs + 1) << mode << ": not on generated frames";
    }
    gl_renderer_set_post_aa(0);
}

TEST_F(GlPostfxRun, PresentOfVramRunsTheUserChain) {
    select("pfx 1\npass inv\n shader inv.glsl\n input u_tex source\n",
           {{"inv.glsl", "void main() { o = vec4(1.0 - texture(u_tex, v_uv).rgb, 1.0); }\n"}});
    gl_present_probe_configure("1");  // the ring record keeps the window's centre pixel
    table_->fill_rect(0, 0, 64, 64, 31);  // red
    ASSERT_EQ(gl_renderer_present_vram(0, 0, 64, 48, 0, 0), 1);
    gl_present_probe_configure(nullptr);
    GlPresentRecord rec{};
    ASSERT_EQ(gl_renderer_pres_get(gl_renderer_pres_total() - 1, &rec), 1);
    expect_near({rec.r, rec.g, rec.b}, {0, 255, 255}, "inverted red (255)");
}

class GlPostfxSettings : public ::testing::Test {
protected:
    void SetUp() override { postfx_reset(); }
    void TearDown() override { postfx_reset(); }
    testsupport::ScratchDir dir_{"postfx_settings"};
    testsupport::ScopedEnv no_env_shader_{"PSX_POST_SHADER", nullptr};
    testsupport::ScopedEnv no_env_bloom_{"PSX_BLOOM", nullptr};
};

TEST_F(GlPostfxSettings, BloomStrengthIsClampedAndTheEnvironmentWins) {
    const struct {
        const char* env;
        float given;
        float stored;
    } cases[] = {
        {nullptr, 1.5f, 1.5f}, {nullptr, 3.0f, 2.0f}, {nullptr, -1.0f, 0.0f},
        {nullptr, std::numeric_limits<float>::quiet_NaN(), 0.0f}, {"3", 0.5f, 2.0f}, {"0.25", 1.0f, 0.25f},
        {"", 1.0f, 1.0f},
    };
    for (const auto& c : cases) {
        testsupport::ScopedEnv env("PSX_BLOOM", c.env);
        gl_renderer_set_bloom(c.given);
        EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), c.stored) << (c.env ? c.env : "unset") << " " << c.given;
        EXPECT_EQ(pfx_mask_wanted(), c.stored > 0.0f ? 1 : 0);
    }
}

TEST_F(GlPostfxSettings, AntiAliasingModeTurnsTheProjectionPublicationOnAndOff) {
    gl_renderer_set_post_aa(0);
    EXPECT_FALSE(PSXZorv::GTE::postfx_projection_on());
    for (const unsigned mode : {1u, 2u}) {
        gl_renderer_set_post_aa(mode);
        EXPECT_TRUE(PSXZorv::GTE::postfx_projection_on()) << mode;
        gl_renderer_set_post_aa(0);
        EXPECT_FALSE(PSXZorv::GTE::postfx_projection_on()) << mode;
    }
}

TEST_F(GlPostfxSettings, BloomDebugStoresOnlyValuesInRange) {
    gl_renderer_set_bloom(1.0f);
    BloomDebugInfo info{};
    gl_renderer_bloom_debug(-1.0f, 0.0f, &info);
    EXPECT_FLOAT_EQ(info.strength, 1.0f);
    EXPECT_FLOAT_EQ(info.threshold, 0.55f);
    gl_renderer_bloom_debug(0.0f, 0.7f, &info);
    EXPECT_FLOAT_EQ(info.strength, 0.0f);
    EXPECT_FLOAT_EQ(info.threshold, 0.7f);
    EXPECT_EQ(pfx_mask_wanted(), 0);
}

TEST_F(GlPostfxSettings, OverridesRefuseBadNamesAndValuesAndStopAtSixteen) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    psx_host_set_post_uniform(nullptr, 1, 2, 3, 4);
    psx_host_set_post_uniform("", 1, 2, 3, 4);
    psx_host_set_post_uniform(std::string(32, 'n').c_str(), 1, 2, 3, 4);
    psx_host_set_post_uniform("u_nan", nan, 0, 0, 0);
    psx_host_set_post_uniform("u_inf", 0, 0, 0, inf);
    float v[4];
    EXPECT_EQ(pfx_override_lookup(std::string(32, 'n').c_str(), v), 0);
    EXPECT_EQ(pfx_override_lookup("u_nan", v), 0);
    EXPECT_EQ(pfx_override_lookup("u_inf", v), 0);
    psx_host_set_post_uniform(std::string(31, 'n').c_str(), 1, 2, 3, 4);
    for (int i = 1; i < 16; ++i) psx_host_set_post_uniform(("u" + std::to_string(i)).c_str(), float(i), 0, 0, 0);
    psx_host_set_post_uniform("u_seventeenth", 1, 1, 1, 1);
    EXPECT_EQ(pfx_override_lookup("u_seventeenth", v), 0);
    psx_host_set_post_uniform("u3", 7, 8, 9, 10);  // an existing name is still updated
    ASSERT_EQ(pfx_override_lookup("u3", v), 1);
    EXPECT_FLOAT_EQ(v[0], 7.0f);
    EXPECT_FLOAT_EQ(v[3], 10.0f);
}

TEST_F(GlPostfxSettings, DebugReportEscapesAndRefusesASmallBuffer) {
    psx_host_set_post_uniform("u_a", 0.5f, 1, 2, 3);
    const std::string path = dir_.file("q\"uote.pfx");
    gl_renderer_set_post_shader(path.c_str());
    char json[1024];
    const int n = gl_renderer_post_shader_debug(json, sizeof json);
    const std::string want = "\"path\":\"" + dir_.file("q\\\"uote.pfx") + "\",\"status\":\"not loaded: cannot open '" +
                             dir_.file("q\\\"uote.pfx") + "'\",\"uniforms\":{\"u_a\":[0.5,1,2,3]}";
    EXPECT_EQ(std::string(json), want);
    EXPECT_EQ(n, int(want.size()));
    json[0] = 'x';
    EXPECT_EQ(gl_renderer_post_shader_debug(json, n), 0);
    EXPECT_EQ(json[0], '\0');
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 0);
}

TEST_F(GlPostfxSettings, EnvironmentPresetHoldsForTheRun) {
    write_file(dir_.file("env.pfx"), "pfx 1\npass a\n shader builtin:fxaa\n input u_tex source\n");
    write_file(dir_.file("other.pfx"), "pfx 1\npass b\n shader builtin:fxaa\n input u_m mask\n");
    testsupport::ScopedEnv env("PSX_POST_SHADER", dir_.file("env.pfx").c_str());
    gl_renderer_set_post_shader(dir_.file("other.pfx").c_str());
    EXPECT_EQ(gl_renderer_post_shader_loaded(), 1);
    EXPECT_EQ(pfx_mask_wanted(), 0);  // the environment's preset reads no mask
    env.set(nullptr);
    gl_renderer_set_post_shader(dir_.file("other.pfx").c_str());
    EXPECT_STREQ(s_pfx[kPfxSlotUser].chain.passes[0].name, "a");
}

TEST_F(GlPostfxSettings, MaskIsWantedWhenTheUserPresetReadsIt) {
    write_file(dir_.file("m.pfx"), "pfx 1\npass b\n shader builtin:fxaa\n input u_m mask\n");
    write_file(dir_.file("n.pfx"), "pfx 1\npass b\n shader builtin:fxaa\n input u_m source\n");
    gl_renderer_set_post_shader(dir_.file("m.pfx").c_str());
    EXPECT_EQ(pfx_mask_wanted(), 1);
    gl_renderer_set_post_shader(dir_.file("n.pfx").c_str());
    EXPECT_EQ(pfx_mask_wanted(), 0);
    gl_renderer_set_post_shader(nullptr);
    EXPECT_EQ(postfx_wanted(), 0);
}

}  // namespace

}  // namespace gl_postfx_run_test
