// Internal resolution: the resolution and supersampling parsers, the first window size, and the
// internal scale a request gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/settings/resolution_presets.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/video_resolution.h"
#include "gpu/backend.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "gpu/display.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "mods/runtime/host_enhancements.h"
#include "support/scratch_dir.h"

namespace video_resolution_test {

namespace {

TEST(VideoResolution, ResolutionWords) {
    struct Case {
        const char* text;
        int ok;
        int32_t code;
    };
    const Case cases[] = {
        {"native", 1, 1},     {"NATIVE", 1, 1},      {"1080p", 1, 1080}, {"4K", 1, 2160},  {"8k", 1, 4320},
        {"display", 1, -1},   {"auto", 1, -2},       {"1x", 1, -101},    {"32x", 1, -132}, {"2", 1, 2},
        {"8640", 1, 8640},    {"8641", 0, 0},        {"1", 0, 0},        {"0", 0, 0},      {"", 0, 0},
        {"720 ", 0, 0},       {"33x", 0, 0},         {"-5", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t code = 0;
        EXPECT_EQ(psx_ir_parse(c.text, &code), c.ok);
        if (c.ok) {
            EXPECT_EQ(code, c.code);
        }
    }
    int32_t untouched = 77;
    EXPECT_EQ(psx_ir_parse(nullptr, &untouched), 0);
    EXPECT_EQ(untouched, 77);
}

TEST(VideoResolution, Labels) {
    EXPECT_STREQ(psx_ir_label_for(1), "Native");
    EXPECT_STREQ(psx_ir_label_for(-1), "Match display");
    EXPECT_STREQ(psx_ir_label_for(2160), "4K");
    EXPECT_STREQ(psx_ir_label_for(-101), "1x (Native)");
    EXPECT_EQ(psx_ir_label_for(600), nullptr);
}

TEST(VideoResolution, SupersamplingFactors) {
    struct Case {
        const char* text;
        int32_t milli;
    };
    const Case cases[] = {
        {"1", 1000},    {"1.5", 1500},  {"2x", 2000},   {"2X", 2000},    {"1.25", 1250}, {"1.2345", 1234},
        {"4.0", 4000},  {"4.001", 0},   {"4.5", 0},     {"0.5", 0},      {"abc", 0},     {"", 0},
        {"2xx", 0},     {".5", 0},      {"2.", 2000},   {"101", 0},      {"1.5 ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(psx_ss_parse_milli(c.text), c.milli);
    }
    EXPECT_EQ(psx_ss_parse_milli(nullptr), 0);
}

TEST(VideoResolution, FirstWindowSize) {
    struct Case {
        int width, aw, ah, usable_w, usable_h;
        int out_w, out_h;
    };
    const Case cases[] = {
        {0, 4, 3, 1920, 1080, 960, 720},   // k = 3
        {0, 4, 3, 1920, 1000, 640, 480},   // k = 2
        {0, 16, 9, 2560, 1440, 1706, 959},  // k = 4: 16 x 240 x 4 / 9
        {500, 4, 3, 1920, 1080, 640, 480},  // raised to 640
        {3000, 4, 3, 1920, 1080, 1440, 1080},  // usable width, then the height caps it
        {1280, 16, 9, 1920, 600, 1066, 599},   // height over the usable height
        {0, 4, 3, 0, 0, 640, 480},          // no bounds
        {0, 16, 9, 0, 0, 853, 479},
        {500, 4, 3, 0, 0, 640, 480},
        {1024, 4, 3, 0, 0, 1024, 768},
        {0, 16, 9, 1920, 0, 853, 479},      // usable height unknown
        {3000, 4, 3, 1920, 0, 1920, 1440},  // a given width still meets the usable width
        {500, 4, 3, 1920, 0, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.usable_w) + "x" + std::to_string(c.usable_h));
        int w = c.width, h = 0;
        clamp_window_aspect_in(&w, &h, c.aw, c.ah, c.usable_w, c.usable_h);
        EXPECT_EQ(w, c.out_w);
        EXPECT_EQ(h, c.out_h);
    }
}

TEST(VideoResolution, RenderScaleForARequest) {
    struct Case {
        const char* name;
        int code, native_lines, display_lines, max_scale, supersample, ceiling, base, mod_ss;
        int scale;
    };
    const Case cases[] = {
        {"none", 0, 240, 0, 4, 1000, 0, 3, 0, 1},
        {"native", 1, 240, 0, 32, 1000, 0, 3, 0, 1},
        {"fixed 3x", -103, 240, 0, 32, 1000, 0, 1, 0, 3},
        {"fixed 8x over software", -108, 240, 0, 4, 1000, 0, 1, 0, 4},
        {"1080p", 1080, 240, 0, 32, 1000, 0, 1, 0, 5},
        {"1080p on 480 lines", 1080, 480, 0, 32, 1000, 0, 1, 0, 3},
        {"unknown native lines", 720, 0, 0, 32, 1000, 0, 1, 0, 3},
        {"1080p supersampled 1.5", 1080, 240, 0, 32, 1500, 0, 1, 0, 7},
        {"display 1440", -1, 240, 1440, 32, 1000, 0, 1, 0, 6},
        {"auto as display", -2, 240, 1440, 32, 1000, 0, 1, 0, 6},
        {"display capped by ceiling", -1, 240, 2160, 32, 1000, 720, 1, 0, 3},
        {"display 2160 under a 1080-line ceiling", -1, 240, 2160, 32, 1000, 1080, 1, 0, 5},
        {"display unknown", -1, 240, 0, 32, 1000, 0, 1, 0, 1},
        {"mod supersampling native", 1, 240, 0, 32, 2500, 0, 1, 1, 3},
        {"mod supersampling base", 0, 240, 0, 32, 1500, 0, 2, 1, 3},
        {"mod supersampling preset", -102, 240, 0, 4, 4000, 0, 1, 1, 4},
        {"huge target", 8640, 240, 0, 32, 4000, 0, 1, 0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(psx_host_enh_render_scale(c.code, c.native_lines, c.display_lines, c.max_scale, c.supersample,
                                            c.ceiling, c.base, c.mod_ss),
                  c.scale);
    }
}

}  // namespace

namespace {

TEST(VideoResolution, TheFortyOnePresets) {
    struct Row {
        const char* key;
        const char* label;
        int32_t code;
    };
    std::vector<Row> rows = {{"1x", "1x (Native)", -101}};
    std::vector<std::string> names;
    for (int n = 2; n <= 32; ++n) names.push_back(std::to_string(n) + "x");
    for (int n = 2; n <= 32; ++n) rows.push_back({names[size_t(n - 2)].c_str(), names[size_t(n - 2)].c_str(), -100 - n});
    const Row named[] = {{"native", "Native", 1},  {"720p", "720p", 720}, {"1080p", "1080p", 1080},
                         {"1440p", "1440p", 1440}, {"4k", "4K", 2160},    {"5k", "5K", 2880},
                         {"8k", "8K", 4320},       {"display", "Match display", -1}, {"auto", "Auto", -2}};
    rows.insert(rows.end(), std::begin(named), std::end(named));
    ASSERT_EQ(rows.size(), 41u);
    const auto& table = PSXZorvV4::k_psx_ir_presets();
    ASSERT_EQ(table.size(), 41u);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(table[i].word, rows[i].key);
        EXPECT_EQ(table[i].label, rows[i].label);
        EXPECT_EQ(table[i].code, rows[i].code);
        int32_t code = 0;
        EXPECT_EQ(psx_ir_parse(rows[i].key, &code), 1);
        EXPECT_EQ(code, rows[i].code);
        EXPECT_STREQ(psx_ir_label_for(rows[i].code), rows[i].label);
    }
    // Heights outside the presets are accepted as line counts only within 2..8640.
    int32_t code = 0;
    EXPECT_EQ(psx_ir_parse("5", &code), 1);
    EXPECT_EQ(code, 5);
    EXPECT_EQ(psx_ir_parse("9000", &code), 0);
    EXPECT_EQ(psx_ir_parse("Display", &code), 1);
    EXPECT_EQ(code, -1);
}

class VideoApplyLive : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        presentation_state() = PresentationState{};
        video_resolution_reset();
        present_cadence_reset();
    }
};

TEST_F(VideoApplyLive, NetplayAppliesOnlyFullscreenAndVsync) {
    PresentationState& p = presentation_state();
    p.renderer = 1;
    p.netplay = 1;
    p.ir_configured = 1080;
    PsxHostVideoSettings start{};
    psx_video_current(&start);
    struct Case {
        const char* name;
        void (*change)(PsxHostVideoSettings*);
        int bits;
        int vsync;  // the vsync setting afterwards
        int frame_generation;
    };
    const Case cases[] = {
        {"vsync and frame generation", [](PsxHostVideoSettings* s) { s->vsync = 1, s->frame_generation = 1; }, 8, 1,
         0},
        {"renderer only", [](PsxHostVideoSettings* s) { s->renderer = 2; }, 1, 0, 0},
        {"internal resolution", [](PsxHostVideoSettings* s) { s->internal_resolution = 720; }, 2 | 8, 0, 0},
        {"render thread", [](PsxHostVideoSettings* s) { s->render_thread = 1; }, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        present_set_vsync_setting(0);
        PsxHostVideoSettings s = start;
        c.change(&s);
        EXPECT_EQ(psx_video_apply_live(&s), c.bits);
        EXPECT_EQ(present_vsync_setting(), c.vsync);
        EXPECT_EQ(p.frame_generation, c.frame_generation);
        EXPECT_EQ(p.ir_configured, 1080);
    }
    EXPECT_EQ(psx_video_apply_live(nullptr), 0);
}

TEST_F(VideoApplyLive, FrameGenerationSwitchAppliesTheMethodAndReportsTheEffectiveState) {
    PresentationState& p = presentation_state();
    p.renderer = GR_BACKEND_OPENGL;
    p.frame_generation_method = 1;
    PsxHostVideoSettings s{};
    psx_video_current(&s);
    s.frame_generation = 1;
    psx_video_apply_live(&s);
    EXPECT_EQ(gl_renderer_frame_generation_method(), 1);
    EXPECT_EQ(gl_renderer_frame_generation(), 1);
    EXPECT_EQ(p.frame_generation, 1);
    PsxHostVideoSettings now{};
    psx_video_current(&now);
    EXPECT_EQ(now.frame_generation, 1);
    s.frame_generation = 0;
    psx_video_apply_live(&s);
    EXPECT_EQ(gl_renderer_frame_generation(), 0);
    EXPECT_EQ(p.frame_generation, 0);
    gl_renderer_set_frame_generation_method(0);
}

TEST_F(VideoApplyLive, AResolutionChangeWithoutALiveRendererNeedsARelaunch) {
    PresentationState& p = presentation_state();
    p.renderer = 0;
    p.render_scale = 2;
    PsxHostVideoSettings s{};
    psx_video_current(&s);
    s.internal_resolution = 1440;
    testing::internal::CaptureStdout();
    EXPECT_EQ(psx_video_apply_live(&s), 2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("psxzorv: internal resolution change needs a relaunch (live change unavailable)\n"),
              std::string::npos);
    int live = -1, pending = -1;
    int32_t ir = 0;
    psx_video_resolution_applied(&ir, nullptr, &live, &pending);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(pending, 1);
    EXPECT_EQ(ir, 0);  // the start's
    EXPECT_EQ(p.render_scale, 2);
}

}  // namespace

}  // namespace video_resolution_test

namespace video_resolution_look_test {

// A CRT group switched on while the game runs: its scanlines reach the renderer, and the scanline
// hot key then toggles from what is shown (its first press turns them off).
TEST(LiveLook, ACrtGroupShowsScanlinesAndTheHotKeyStartsFromThem) {
    const PresentationState saved = presentation_state();
    float strength = 0.0f;
    const int scanlines = gl_renderer_get_scanlines(&strength);
    psx_video_set_scanlines(0, 0.5f);
    psx_host_enh_reset();
    psx_host_enh_request_crt(1, 1, 40);
    EXPECT_EQ(host_look_apply_live(), 1);
    float now = 0.0f;
    EXPECT_EQ(gl_renderer_get_scanlines(&now), 1);
    EXPECT_FLOAT_EQ(now, 0.4f);
    EXPECT_EQ(psx_video_get_scanlines(&now), 1) << "the hot key would say \"Scanlines on\" and change nothing";
    EXPECT_FLOAT_EQ(now, 0.4f);
    psx_host_enh_reset();
    presentation_state() = saved;
    gl_renderer_set_scanlines(scanlines, strength);
    psx_video_set_scanlines(scanlines, strength);
    gpu_set_screen_kind(saved.screen_kind);
}

// The image-filtering package's choices changed one after another while the game runs: each choice
// reaches the renderer, and "default" (or the group switched off) returns to the session's own
// value rather than keeping the last one chosen.
TEST(LiveLook, ImageChoicesBackAtDefaultReturnToTheSessionsLook) {
    struct Step {
        const char* name;
        bool image_group;
        const char *texture, *fmv, *dithering;  // the options' texts
        int want_texture, want_fmv, want_dithering;
    };
    // The session: bilinear textures, sharp movies, no dithering.
    const Step steps[] = {
        {"chosen", true, "xbr", "bicubic", "native", 3, 3, 1},
        {"default", true, "default", "default", "default", 1, 2, 0},
        {"chosen again", true, "nearest", "nearest", "fine", 0, 0, 2},
        {"group off", false, "", "", "", 1, 2, 0},
    };
    const PresentationState saved = presentation_state();
    const int saved_texture = gr_texture_filter();
    float strength = 0.0f;
    const int scanlines = gl_renderer_get_scanlines(&strength);
    const int saved_fmv = gl_renderer_settings().fmv_filter;
    const int saved_dithering = gl_renderer_dithering();
    const char* env = std::getenv("PSX_DITHERING");
    const std::string saved_env = env != nullptr ? env : "";
    unsetenv("PSX_DITHERING");
    PresentationState& p = presentation_state();
    p.texture_filter = 1;
    p.texture_filter_override = -1;
    p.fmv_filter = 2;
    p.dithering = 0;
    session_host_look();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        psx_host_enh_reset();
        if (s.image_group) {
            psx_host_enh_request_image(psx_host_enh_parse_smoothing("default"),
                                       psx_host_enh_parse_texture_filter(s.texture),
                                       psx_host_enh_parse_fmv_filter(s.fmv));
            psx_host_enh_request_image_dithering(psx_host_enh_parse_dithering(s.dithering));
        }
        ASSERT_EQ(host_look_apply_live(), 1);
        EXPECT_EQ(p.texture_filter, s.want_texture);
        EXPECT_EQ(gl_renderer_settings().fmv_filter, s.want_fmv);
        EXPECT_EQ(gl_renderer_dithering(), s.want_dithering);
    }
    psx_host_enh_reset();
    presentation_state() = saved;
    gl_renderer_set_fmv_filter(unsigned(saved_fmv));
    gl_renderer_set_dithering(unsigned(saved_dithering));
    if (env != nullptr) setenv("PSX_DITHERING", saved_env.c_str(), 1);
    gr_set_texture_filter(saved_texture);
    gl_renderer_set_scanlines(scanlines, strength);
    psx_video_set_scanlines(scanlines, strength);
    gpu_set_screen_kind(saved.screen_kind);
}

// The CRT and post-processing packages' choices changed one after another while the game runs:
// each choice reaches the renderer, and a value the group leaves at -1 (an option text it does not
// know) or the group switched off returns to the player's own look rather than keeping the last
// one chosen.
TEST(LiveLook, CrtAndPostChoicesLeftOpenReturnToThePlayersLook) {
    testsupport::ScratchDir dir("live_look_post");
    const std::string player_chain = dir.file("player.pfx"), mod_chain = dir.file("mod.pfx");
    struct Step {
        const char* name;
        bool groups;
        const char *screen, *scanlines;  // the CRT options' texts
        int strength;                    // percent
        const char *bloom, *shader;      // the post-processing options' texts
        int bloom_strength;              // percent
        int want_screen, want_scanlines;
        float want_strength, want_bloom;
        bool want_mod_chain, want_player_chain;
    };
    // The player: composite screen, scanlines on at 30 %, bloom 0.2 and a chain of their own.
    const Step steps[] = {
        {"chosen", true, "trinitron", "off", 80, "on", "on", 150, 3, 0, 0.8f, 1.5f, true, false},
        {"texts not known", true, "tv", "maybe", 50, "some", "some", 150, 2, 1, 0.5f, 0.2f, false, true},
        {"chosen again", true, "raw", "off", 20, "off", "off", 25, 0, 0, 0.2f, 0.0f, false, false},
        {"groups off", false, "", "", 0, "", "", 0, 2, 1, 0.3f, 0.2f, false, true},
    };
    const PresentationState saved = presentation_state();
    const int saved_texture = gr_texture_filter();
    const int saved_smoothing = frame_texture_filter();
    float saved_strength = 0.0f;
    const int saved_scanlines = gl_renderer_get_scanlines(&saved_strength);
    const float saved_bloom = gl_renderer_get_bloom();
    const int saved_fmv = gl_renderer_settings().fmv_filter;
    const int saved_dithering = gl_renderer_dithering();
    const int saved_aa = gl_renderer_post_aa();
    testsupport::ScopedEnv no_dithering_env("PSX_DITHERING", nullptr);
    testsupport::ScopedEnv no_bloom_env("PSX_BLOOM", nullptr);
    testsupport::ScopedEnv no_shader_env("PSX_POST_SHADER", nullptr);
    PresentationState& p = presentation_state();
    p.screen_kind = 2;
    p.scanlines = 1;
    p.scanline_strength = 0.3f;
    p.bloom = 0.2f;
    p.post_shader = player_chain;
    session_host_look();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        psx_host_enh_reset();
        if (s.groups) {
            psx_host_enh_request_crt(psx_host_enh_parse_screen_kind(s.screen), psx_host_enh_parse_tristate(s.scanlines),
                                     s.strength);
            const int shader = psx_host_enh_parse_tristate(s.shader);
            psx_host_enh_request_post(-1, psx_host_enh_parse_tristate(s.bloom), s.bloom_strength, shader,
                                      shader == 1 ? mod_chain.c_str() : "");
        }
        testing::internal::CaptureStdout();  // the chains are not there: each load says so
        const int applied = host_look_apply_live();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(applied, 1);
        float strength = 0.0f;
        EXPECT_EQ(gl_renderer_get_scanlines(&strength), s.want_scanlines);
        EXPECT_FLOAT_EQ(strength, s.want_strength);
        EXPECT_EQ(p.screen_kind, s.want_screen);
        EXPECT_FLOAT_EQ(gl_renderer_get_bloom(), s.want_bloom);
        EXPECT_FLOAT_EQ(p.bloom, s.want_bloom) << "what a new window takes";
        const std::string want_chain = s.want_mod_chain ? mod_chain : s.want_player_chain ? player_chain : "";
        EXPECT_EQ(p.post_shader, want_chain);
        char diag[2048];
        ASSERT_GT(gl_renderer_post_shader_debug(diag, int(sizeof diag)), 0);
        EXPECT_NE(std::string(diag).find("\"path\":\"" + want_chain + "\""), std::string::npos) << diag;
    }
    psx_host_enh_reset();
    presentation_state() = saved;
    gl_renderer_set_bloom(saved_bloom);
    gl_renderer_set_post_shader("");
    gl_renderer_set_post_aa(unsigned(saved_aa));
    gl_renderer_set_fmv_filter(unsigned(saved_fmv));
    gl_renderer_set_dithering(unsigned(saved_dithering));
    gr_set_texture_filter(saved_texture);
    frame_set_texture_filter(saved_smoothing);
    gl_renderer_set_scanlines(saved_scanlines, saved_strength);
    psx_video_set_scanlines(saved_scanlines, saved_strength);
    gpu_set_screen_kind(saved.screen_kind);
}

}  // namespace video_resolution_look_test
