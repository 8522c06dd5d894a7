// Renderer choice and presentation settings at start: the back end for each selection and run
// kind, the render-scale ceiling, the environment overrides and the summary lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "config/settings/player_settings_apply.h"
#include "config/settings/user_settings.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/game_run/renderer_choice.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "gpu/backend.h"
#include "gpu/enhancements.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/pgxp/pgxp_requests.h"
#include "mods/package_store/selection/player_settings_mod.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace renderer_choice_test {

namespace {

const char* const kVariables[] = {
    "PSX_INTERNAL_RESOLUTION", "PSX_SUPERSAMPLE",   "PSX_AA_MODE",          "PSX_DYNRES",
    "PSX_DYNRES_MIN",          "PSX_TEXTURE_FILTER", "PSX_PGXP_DEPTH",      "PSX_PGXP_COLOR",
    "PSX_PGXP_SEAM",           "PSX_FMV_CHROMA",    "PSX_FMV_CROP",         "PSX_GPU_DRAW_TIMING",
    "PSX_TEXTURE_LOD",         "PSX_ANISO",         "PSX_ACCURATE_BLENDING", "PSX_PGXP_DEPTH_THRESHOLD",
    "PSX_GL_TEXWIN_BATCH",     "PSX_RENDER_THREAD", "PSX_PRESENT_THREAD",   "PSX_PRESENT_THREAD_SLOTS",
    "PSX_FRAME_GEN",           "PSX_FRAME_GEN_METHOD", "PSX_RENDER_THREAD_FRAMES", "PSX_SCANLINES",
    "PSX_SCANLINE_STRENGTH",   "PSX_DITHERING",     "PSX_GEOMETRY_CORRECTION", "PSX_PERSPECTIVE_TEXTURING",
    "PSX_PGXP_CPU_MODE",       "PSX_PGXP_CULLING",
};

class RendererChoice : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        for (const char* name : kVariables) unsetenv(name);
        presentation_state_reset();
        gl_renderer_settings_reset();
        player_settings_run_values_reset();
        game_run_values_reset();
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gr_set_scale(1);
        psx_pgxp_session_reset();
        gte_geometry_correction_set(0);
        gpu_texture_correction_set(0);
        pgxp_set_cpu_mode(0);
        pgxp_set_tolerance(0.5f);
        pgxp_set_position_fallback(1);
        pgxp_set_preserve_projection(0);
        pgxp_set_culling(0);
        player_settings_mod_reset();
    }
    // Runs the choice; its standard output and error land in out_ and err_.
    int choose() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = choose_renderer(state_);
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return status;
    }
    void with_config() {
        state_.config.emplace();
        state_.config->widescreen.native_wide = false;
    }
    bool printed(const std::string& line) const { return out_.find(line + "\n") != std::string::npos; }

    StartupState state_;
    std::string out_;
    std::string err_;
};

struct BackendCase {
    const char* name;
    int renderer;
    bool headless;
    bool hidden_opengl;
    bool netplay;
    int selection_after;
    int backend;  // the back end that draws
    const char* line;
};

TEST_F(RendererChoice, BackendForEachSelectionAndRunKind) {
    const BackendCase cases[] = {
        {"software window", 0, false, false, false, 0, GR_BACKEND_SOFTWARE, "psxzorv: renderer backend requested: software"},
        {"opengl headless", 1, true, false, false, 1, GR_BACKEND_SOFTWARE, "psxzorv: renderer backend requested: software (headless)"},
        {"software headless", 0, true, false, false, 0, GR_BACKEND_SOFTWARE, "psxzorv: renderer backend requested: software"},
        {"hidden opengl", 0, true, true, false, 1, GR_BACKEND_OPENGL, "psxzorv: renderer backend requested: opengl (hidden context)"},
        {"vulkan window", 2, false, false, false, 2, GR_BACKEND_VULKAN, "psxzorv: renderer backend requested: vulkan"},
        {"opengl window", 1, false, false, false, 1, GR_BACKEND_OPENGL, "psxzorv: renderer backend requested: opengl"},
        {"netplay vulkan", 2, false, false, true, 0, GR_BACKEND_SOFTWARE, "psxzorv: renderer backend requested: software (netplay sim)"},
        {"netplay software", 0, false, false, true, 0, GR_BACKEND_SOFTWARE, "psxzorv: renderer backend requested: software (netplay sim)"},
        {"netplay opengl", 1, false, false, true, 1, GR_BACKEND_OPENGL, "psxzorv: renderer backend requested: opengl (netplay dual-raster)"},
    };
    for (const BackendCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        state_ = StartupState{};
        state_.renderer = c.renderer;
        state_.options.headless = c.headless;
        state_.options.hidden_opengl = c.hidden_opengl;
        state_.options.netplay.enabled = c.netplay;
        EXPECT_EQ(choose(), -1);
        EXPECT_TRUE(printed(c.line)) << out_;
        EXPECT_EQ(presentation_state().renderer, c.selection_after);
        // The table is chosen here; a renderer whose device fails falls back when the window opens.
        EXPECT_EQ(gr_backend(), c.backend);
        EXPECT_EQ(presentation_state().software_authority, c.netplay ? 1 : 0);
    }
}

// Nothing chose a renderer (no settings, no launcher): the title's, OpenGL by default.
TEST_F(RendererChoice, WithoutAChoiceTheTitlesRendererIsUsed) {
    const struct {
        const char* name;
        int title;
        int selection;
        int backend;
    } cases[] = {{"title default", 1, 1, GR_BACKEND_OPENGL}, {"title asks for software", 0, 0, GR_BACKEND_SOFTWARE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        state_ = StartupState{};
        ASSERT_EQ(state_.renderer, -1);
        if (c.title != 1) game_run_values().renderer = c.title;
        EXPECT_EQ(choose(), -1);
        EXPECT_EQ(presentation_state().renderer, c.selection);
        EXPECT_EQ(gr_backend(), c.backend);
    }
}

TEST_F(RendererChoice, NetplayVulkanSaysItUsesTheSoftwareWindow) {
    state_.renderer = 2;
    state_.options.netplay.enabled = true;
    choose();
    EXPECT_TRUE(printed("psxzorv: netplay — Vulkan present not yet CPU-auth; using software window (was vulkan)"));
}

TEST_F(RendererChoice, NetplayOpenGLAsksForTheDualRaster) {
    state_.renderer = 1;
    state_.options.netplay.enabled = true;
    choose();
    EXPECT_TRUE(printed("psxzorv: netplay — dual-raster (SW@1x CPU-auth + OpenGL present quality; no FBO readback)"));
    EXPECT_EQ(presentation_state().dual_raster, 1);
    EXPECT_EQ(gl_renderer_settings().cpu_auth_dual, 1);
}

struct ScaleCase {
    int renderer;
    bool netplay;
    int scale;
    int requested;
    const char* line;  // empty: no line about the scale
};

TEST_F(RendererChoice, RenderScaleCeilingAndNetplayClamp) {
    const ScaleCase cases[] = {
        {2, false, 8, 4, "psxzorv: supersampling 8x clamped to 4x (vulkan maximum)"},
        {0, false, 6, 4, "psxzorv: supersampling 6x clamped to 4x (software maximum)"},
        {1, false, 8, 8, ""},
        {1, false, 40, 32, "psxzorv: supersampling 40x clamped to 32x (opengl maximum)"},
        {0, false, 0, 1, ""},
        {0, true, 3, 3, "psxzorv: netplay sim supersampling clamped to 1x (settings 3x kept for offline)"},
        {1, true, 3, 3, "psxzorv: netplay GL present supersampling 3x (SW authority stays 1x)"},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.renderer) + " " + std::to_string(c.scale));
        reset();
        state_ = StartupState{};
        with_config();
        state_.config->runtime.supersampling = uint32_t(c.scale);
        state_.renderer = c.renderer;
        state_.options.netplay.enabled = c.netplay;
        choose();
        EXPECT_EQ(presentation_state().render_scale_requested, c.requested);
        if (c.line[0] != '\0') {
            EXPECT_TRUE(printed(c.line)) << out_;
        } else {
            EXPECT_EQ(out_.find("clamped"), std::string::npos) << out_;
        }
        EXPECT_EQ(presentation_state().render_scale, gr_scale());
        EXPECT_EQ(presentation_state().render_scale_live, c.netplay && c.renderer != 1 ? 0 : 1);
    }
}

TEST_F(RendererChoice, NetplaySoftwareDrawsAtOneX) {
    with_config();
    state_.renderer = 0;  // chosen here: the title's renderer is whatever an earlier test left
    state_.config->runtime.supersampling = 3;
    state_.options.netplay.enabled = true;
    choose();
    EXPECT_EQ(gr_scale(), 1);
    EXPECT_EQ(presentation_state().render_scale, 1);
}

struct EnvCase {
    const char* variable;
    const char* value;
    const char* message;  // empty: accepted silently
};

TEST_F(RendererChoice, UnderstoodAndRejectedEnvironmentValues) {
    const EnvCase cases[] = {
        {"PSX_SUPERSAMPLE", "4.5", "psxzorv: PSX_SUPERSAMPLE=4.5 not understood (1.0..4.0)"},
        {"PSX_SUPERSAMPLE", "0.5", "psxzorv: PSX_SUPERSAMPLE=0.5 not understood (1.0..4.0)"},
        {"PSX_SUPERSAMPLE", "abc", "psxzorv: PSX_SUPERSAMPLE=abc not understood (1.0..4.0)"},
        {"PSX_SUPERSAMPLE", "2x", ""},
        {"PSX_INTERNAL_RESOLUTION", "1",
         "psxzorv: PSX_INTERNAL_RESOLUTION=1 not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines)"},
        {"PSX_INTERNAL_RESOLUTION", "native", ""},
        {"PSX_DYNRES_MIN", "huge",
         "psxzorv: PSX_DYNRES_MIN=huge not understood (native, 720p, 1080p, 1440p, 4k, 5k, 8k, display, or lines)"},
        {"PSX_AA_MODE", "msaa", "psxzorv: PSX_AA_MODE=msaa not understood (off, fxaa, fxaa_hq)"},
        {"PSX_AA_MODE", "fxaa_hq", ""},
    };
    for (const EnvCase& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        reset();
        setenv(c.variable, c.value, 1);
        choose();
        if (c.message[0] != '\0') {
            EXPECT_TRUE(printed(c.message)) << out_;
        } else {
            EXPECT_EQ(out_.find("not understood"), std::string::npos) << out_;
        }
    }
}

TEST_F(RendererChoice, EnvironmentValuesReachTheirTargets) {
    setenv("PSX_SUPERSAMPLE", "1.25", 1);
    setenv("PSX_INTERNAL_RESOLUTION", "native", 1);
    setenv("PSX_AA_MODE", "fxaa", 1);
    setenv("PSX_PRESENT_THREAD_SLOTS", "0", 1);
    setenv("PSX_RENDER_THREAD_FRAMES", "-1", 1);
    setenv("PSX_DYNRES", "0", 1);
    setenv("PSX_PGXP_DEPTH", "1", 1);
    setenv("PSX_TEXTURE_LOD", "-2", 1);
    setenv("PSX_ANISO", "8", 1);
    setenv("PSX_ACCURATE_BLENDING", "0", 1);
    setenv("PSX_PGXP_DEPTH_THRESHOLD", "12.5", 1);
    setenv("PSX_GL_TEXWIN_BATCH", "0", 1);
    setenv("PSX_FRAME_GEN_METHOD", "reprojection", 1);
    setenv("PSX_SCANLINES", "yes", 1);
    setenv("PSX_SCANLINE_STRENGTH", "0.25", 1);
    choose();
    const PresentationState& p = presentation_state();
    EXPECT_EQ(p.supersample_milli, 1250);
    EXPECT_EQ(p.ir_env_request, 1);
    EXPECT_EQ(p.aa_mode, 1);
    EXPECT_EQ(p.present_thread_slots, 3);
    EXPECT_EQ(p.render_thread_frames, 2);
    EXPECT_EQ(p.dynres, 0);
    EXPECT_EQ(p.frame_generation_method, 1);
    const GlRendererSettings& gl = gl_renderer_settings();
    EXPECT_EQ(gl.pgxp_depth, 1);
    EXPECT_EQ(gl.texture_lod, 1);  // any non-zero value switches level of detail on
    EXPECT_EQ(gl.anisotropy, 8);
    EXPECT_EQ(gl.accurate_blending, 0);
    EXPECT_FLOAT_EQ(gl.pgxp_depth_threshold, 12.5f);
    EXPECT_EQ(gl.texture_window_batching, 0);
    EXPECT_EQ(gl.scanlines, 1);
    EXPECT_FLOAT_EQ(gl.scanline_strength, 0.25f);
    EXPECT_TRUE(printed("psxzorv: supersample 1.25x on the internal-resolution target")) << out_;
}

TEST_F(RendererChoice, OutOfRangeScanlineStrengthKeepsTheStoredOne) {
    with_config();
    state_.config->runtime.scanline_strength = 0.7;
    setenv("PSX_SCANLINE_STRENGTH", "1.5", 1);
    choose();
    EXPECT_FLOAT_EQ(presentation_state().scanline_strength, 0.7f);
}

TEST_F(RendererChoice, FrameGenerationMethodEmptyIsSilentUnknownIsIgnoredWithALine) {
    setenv("PSX_FRAME_GEN_METHOD", "", 1);
    choose();
    EXPECT_EQ(err_.find("PSX_FRAME_GEN_METHOD"), std::string::npos);
    reset();
    setenv("PSX_FRAME_GEN_METHOD", "fast", 1);
    choose();
    EXPECT_NE(err_.find("psxzorv: PSX_FRAME_GEN_METHOD=fast ignored (redraw|reprojection)\n"), std::string::npos);
    EXPECT_EQ(presentation_state().frame_generation_method, 0);
}

TEST_F(RendererChoice, UnsetVariablesLeaveTheSettingsValues) {
    with_config();
    state_.config->runtime.texture_filtering = 1;
    state_.config->runtime.crt_filter = 3;
    player_settings_run_values().anisotropic_filtering = 4;
    choose();
    EXPECT_EQ(presentation_state().texture_filter, 1);
    EXPECT_EQ(gr_texture_filter(), 1);
    EXPECT_EQ(gl_renderer_settings().anisotropy, 4);
    EXPECT_TRUE(printed("psxzorv: supersampling 1x (antialiasing on, texture filter bilinear)")) << out_;
    EXPECT_TRUE(printed("psxzorv: screen-colour model trinitron")) << out_;
}

// The movie filter is the OpenGL renderer's own setting: the player's choice must reach it.
TEST_F(RendererChoice, ThePlayersMovieFilterReachesTheOpenGlRenderer) {
    with_config();
    state_.config->runtime.fmv_filter = 2;
    choose();
    EXPECT_EQ(gl_renderer_settings().fmv_filter, 2);
}

TEST_F(RendererChoice, SummaryLines) {
    with_config();
    state_.config->runtime.aspect_ratio_w = 16;
    state_.config->runtime.aspect_ratio_h = 9;
    state_.config->runtime.crt_filter = 2;
    state_.config->widescreen.hud_sprt_squash = true;
    state_.config->widescreen.sprite_tag_funcs = {0x80010000u};
    setenv("PSX_INTERNAL_RESOLUTION", "display", 1);
    setenv("PSX_GEOMETRY_CORRECTION", "1", 1);
    choose();
    EXPECT_TRUE(printed("psxzorv: geometry correction on, perspective texturing off (needs an internal resolution "
                        "of 2x or more to be visible)"))
        << out_;
    EXPECT_TRUE(printed("psxzorv: widescreen 16:9 (GTE X-squash + stretched present + sprite tags + HUD squash; "
                        "engages at game entry)"))
        << out_;
    EXPECT_TRUE(printed("psxzorv: internal resolution Match display (reference 240 lines): measured when the game "
                        "window opens"))
        << out_;
    EXPECT_TRUE(printed("psxzorv: screen-colour model composite")) << out_;
    EXPECT_EQ(presentation_state().widescreen_active, 1);
    EXPECT_EQ(gl_renderer_settings().aspect_w, 16);
}

TEST_F(RendererChoice, LineCountRequestIsLabelledInLinesAndSetsTheScale) {
    state_.renderer = 0;  // the software back end takes a scale without a context
    setenv("PSX_INTERNAL_RESOLUTION", "600", 1);
    choose();
    // 600 lines over a 240-line picture: 3x.
    EXPECT_TRUE(printed("psxzorv: internal resolution 600 lines (reference 240 lines): 3x requested")) << out_;
    EXPECT_EQ(gr_scale(), 3);
}

TEST_F(RendererChoice, WithoutARequestNoResolutionLineAndTheSettingsScaleStands) {
    with_config();
    state_.renderer = 0;  // the software back end takes a scale without a context
    state_.config->runtime.supersampling = 2;
    choose();
    EXPECT_EQ(out_.find("internal resolution"), std::string::npos) << out_;
    EXPECT_EQ(presentation_state().render_scale_requested, 2);
    EXPECT_EQ(gr_scale(), 2);
}

// The title's PGXP values reach the arming: CPU mode, a tolerance or position fallback game.toml
// gives, and mod-only, which leaves the wishes out.
TEST_F(RendererChoice, TheTitlesPreciseGeometryValuesReachTheArming) {
    const struct {
        const char* name;
        bool cpu_mode, mod_only, tolerance_set, fallback_set;
        bool geometry_on, cpu_mode_on;
        float tolerance;
        int fallback;
    } rows[] = {
        {"wishes", true, false, false, false, true, true, 0.5f, 1},
        {"title tolerance", false, false, true, false, true, false, 2.0f, 1},
        {"title position fallback", false, false, false, true, true, false, 0.5f, 0},
        {"mod only", true, true, true, false, false, false, 2.0f, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        PlayerSettingsRunValues& rv = player_settings_run_values();
        rv.geometry_correction = true;
        rv.pgxp_tolerance = 2.0f;
        rv.pgxp_position_fallback = false;
        GameRunValues& title = game_run_values();
        title.pgxp_cpu_mode = row.cpu_mode;
        title.pgxp_mod_only = row.mod_only;
        title.pgxp_tolerance_set = row.tolerance_set;
        title.pgxp_position_fallback_set = row.fallback_set;
        choose();
        EXPECT_EQ(gte_geometry_correction_enabled(), row.geometry_on ? 1 : 0);
        EXPECT_EQ(pgxp_cpu_mode(), row.cpu_mode_on ? 1 : 0);
        EXPECT_EQ(pgxp_tolerance(), row.tolerance);
        EXPECT_EQ(pgxp_position_fallback(), row.fallback);
    }
}

// An environment override decides the run, but the player's stored choice, the value the settings
// pages show and settings.toml keep the player's "off".
TEST_F(RendererChoice, EnvironmentOverridesLastForTheRunOnly) {
    testsupport::ScratchDir dir{"pgxp_env"};
    const std::string path = dir.file("settings.toml");
    ASSERT_TRUE(testsupport::write_text(path, "settings_format = 2\n[video]\ngeometry_correction = false\n"));
    PlayerSettingsRunValues& rv = player_settings_run_values();
    rv.geometry_correction = false;
    rv.geometry_correction_from_player = true;
    setenv("PSX_GEOMETRY_CORRECTION", "1", 1);
    setenv("PSX_PERSPECTIVE_TEXTURING", "1", 1);
    setenv("PSX_PGXP_CPU_MODE", "1", 1);
    choose();
    EXPECT_EQ(gte_geometry_correction_enabled(), 1);
    EXPECT_EQ(gpu_texture_correction_enabled(), 1);
    EXPECT_EQ(pgxp_cpu_mode(), 1);
    EXPECT_FALSE(rv.geometry_correction);
    EXPECT_FALSE(rv.perspective_texturing);
    const auto baseline = player_settings_baseline(false, false, false, 180, dir.path());
    EXPECT_EQ(baseline.at("video.geometry_correction"), "false");
    EXPECT_EQ(baseline.at("video.perspective_texturing"), "false");
    // A later change of another setting saves that setting alone.
    player_settings_configure(path, baseline);
    ASSERT_EQ(player_settings_set(nullptr, "psx.runtime.settings", "display", "video.bloom", "1.5"), 1);
    const PSXZorvV4::UserSettings saved = PSXZorvV4::load_user_settings(path);
    EXPECT_EQ(saved.player_setting_values.at("video.geometry_correction"), "false");
    EXPECT_EQ(saved.player_setting_values.count("video.perspective_texturing"), 0u);
    EXPECT_EQ(saved.player_setting_values.at("video.bloom"), "1.5");
}

// The forced CPU presentation the configuration read becomes the run's presentation flag, which the
// netplay switch may change later.
TEST_F(RendererChoice, TheForcedCpuPresentationStartsTheRunsFlag) {
    for (const bool forced : {true, false}) {
        reset();
        game_run_values().forced_cpu_present = forced;
        choose();
        EXPECT_EQ(presentation_state().cpu_present, forced ? 1 : 0) << forced;
    }
}

}  // namespace

}  // namespace renderer_choice_test
