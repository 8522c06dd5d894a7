// The settings operations: cycles and their wrap-around, clamped sets, gates on what the game offers,
// row labels, the view-mode and aspect cycles, renderer choice and the label enumeration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/model/settings_ops.h"
#include "tests/launcher/model/model_fixture.h"

namespace settings_ops_test {

namespace {

using launcher_model_fixture::make_model;

// A game that offers every gated setting.
ZorvLauncherCGameInfo everything_offered() {
    ZorvLauncherCGameInfo g{};
    g.scaling_filter_offered = g.affine_filter_offered = g.frame_blend_offered = 1;
    g.widescreen_offered = g.adaptive_view_offered = g.scanlines_offered = g.integer_scale_offered = 1;
    g.vsync_offered = g.vrr_offered = g.fmv_filter_offered = g.shader_offered = g.rewind_offered = 1;
    g.run_ahead_offered = g.record_replay_offered = g.automatic_quality_offered = g.screen_kind_offered = 1;
    return g;
}

struct CycleCase {
    const char* name;
    int32_t ZorvLauncherCSettings::* field;
    void (*cycle)(LauncherModel*);
    int32_t from;
    int32_t to;
};

TEST(LauncherSettingsOps, CyclesStepWrapAndCatchStrayValues) {
    const ZorvLauncherCGameInfo game = everything_offered();
    using S = ZorvLauncherCSettings;
    const CycleCase cases[] = {
        {"scale 3", &S::window_scale, launcher_model_cycle_scale, 3, 4},
        {"scale 6 wraps", &S::window_scale, launcher_model_cycle_scale, 6, 1},
        {"scale 0", &S::window_scale, launcher_model_cycle_scale, 0, 1},
        {"scale -2", &S::window_scale, launcher_model_cycle_scale, -2, 1},
        {"width 960", &S::window_width, launcher_model_cycle_window_size, 960, 1280},
        {"width 1920 wraps", &S::window_width, launcher_model_cycle_window_size, 1920, 960},
        {"width 1000", &S::window_width, launcher_model_cycle_window_size, 1000, 1280},
        {"fullscreen 0", &S::fullscreen, launcher_model_cycle_fullscreen, 0, 1},
        {"fullscreen 2 wraps", &S::fullscreen, launcher_model_cycle_fullscreen, 2, 0},
        {"fullscreen -3", &S::fullscreen, launcher_model_cycle_fullscreen, -3, 1},
        {"vsync 3 with VRR", &S::vsync, launcher_model_cycle_vsync, 3, 4},
        {"vsync 4 wraps", &S::vsync, launcher_model_cycle_vsync, 4, 1},
        {"vsync 9", &S::vsync, launcher_model_cycle_vsync, 9, 1},
        {"supersampling 1", &S::supersampling, launcher_model_cycle_supersampling, 1, 2},
        {"supersampling 0", &S::supersampling, launcher_model_cycle_supersampling, 0, 2},
        {"supersampling 4 wraps", &S::supersampling, launcher_model_cycle_supersampling, 4, 1},
        {"supersampling 7", &S::supersampling, launcher_model_cycle_supersampling, 7, 1},
        {"aa 0", &S::msaa, launcher_model_cycle_aa, 0, 2},
        {"aa 8 wraps", &S::msaa, launcher_model_cycle_aa, 8, 0},
        {"aa 3", &S::msaa, launcher_model_cycle_aa, 3, 0},
        {"movie filter 4 wraps", &S::fmv_filter, launcher_model_cycle_fmv_filter, 4, 1},
        {"movie filter 2", &S::fmv_filter, launcher_model_cycle_fmv_filter, 2, 3},
        {"movie filter 0", &S::fmv_filter, launcher_model_cycle_fmv_filter, 0, 1},
        {"interp 0", &S::interp_fps, launcher_model_cycle_interp_fps, 0, 90},
        {"interp 240 wraps", &S::interp_fps, launcher_model_cycle_interp_fps, 240, 0},
        {"interp 100", &S::interp_fps, launcher_model_cycle_interp_fps, 100, 90},
        {"freq 32040 wraps", &S::audio_freq, launcher_model_cycle_freq, 32040, 32000},
        {"freq 44100", &S::audio_freq, launcher_model_cycle_freq, 44100, 48000},
        {"freq 22050", &S::audio_freq, launcher_model_cycle_freq, 22050, 32000},
        {"depth 200 wraps", &S::rewind_depth, launcher_model_cycle_rewind_depth, 200, 50},
        {"depth 75", &S::rewind_depth, launcher_model_cycle_rewind_depth, 75, 100},
        {"interval 15", &S::rewind_interval, launcher_model_cycle_rewind_interval, 15, 30},
        {"interval 30 wraps", &S::rewind_interval, launcher_model_cycle_rewind_interval, 30, 1},
        {"interval 2", &S::rewind_interval, launcher_model_cycle_rewind_interval, 2, 30},
        {"screen kind 3 wraps", &S::screen_kind, launcher_model_cycle_screen_kind, 3, 0},
        {"screen kind 9", &S::screen_kind, launcher_model_cycle_screen_kind, 9, 0},
    };
    for (const CycleCase& c : cases) {
        auto m = make_model(&game);
        m->settings.*c.field = c.from;
        c.cycle(m.get());
        EXPECT_EQ(m->settings.*c.field, c.to) << c.name;
    }
}

TEST(LauncherSettingsOps, GatedOperationsDoNothingWhenNotOffered) {
    const ZorvLauncherCGameInfo game{};
    auto m = make_model(&game);
    ZorvLauncherCSettings& s = m->settings;
    s.vsync = 1;
    s.fmv_filter = 2;
    s.rewind_depth = 100;
    s.run_ahead = 1;
    launcher_model_cycle_vsync(m.get());
    launcher_model_set_vsync(m.get(), 3);
    launcher_model_cycle_fmv_filter(m.get());
    launcher_model_cycle_rewind_depth(m.get());
    launcher_model_set_run_ahead(m.get(), 3);
    launcher_model_toggle_widescreen(m.get());
    launcher_model_toggle_record_replay(m.get());
    launcher_model_set_shader_path(m.get(), "crt.glsl");
    EXPECT_EQ(s.vsync, 1);
    EXPECT_EQ(s.fmv_filter, 2);
    EXPECT_EQ(s.rewind_depth, 100);
    EXPECT_EQ(s.run_ahead, 1);
    EXPECT_EQ(s.widescreen, 0);
    EXPECT_EQ(s.record_replay, 0);
    EXPECT_STREQ(s.shader_path, "");
}

TEST(LauncherSettingsOps, VsyncWithoutVrrWrapsAfterAdaptive) {
    ZorvLauncherCGameInfo game = everything_offered();
    game.vrr_offered = 0;
    auto m = make_model(&game);
    m->settings.vsync = 3;
    launcher_model_cycle_vsync(m.get());
    EXPECT_EQ(m->settings.vsync, 1);
    launcher_model_set_vsync(m.get(), 4);
    EXPECT_EQ(m->settings.vsync, 1);
    launcher_model_toggle_vsync(m.get());
    EXPECT_EQ(m->settings.vsync, 2);
    launcher_model_toggle_vsync(m.get());
    EXPECT_EQ(m->settings.vsync, 1);
}

TEST(LauncherSettingsOps, ScaleIsFrozenInFullscreenAndClampedInAWindow) {
    const ZorvLauncherCGameInfo game = everything_offered();
    auto m = make_model(&game);
    m->settings.window_scale = 2;
    m->settings.fullscreen = 1;
    launcher_model_cycle_scale(m.get());
    launcher_model_set_scale(m.get(), 5);
    EXPECT_EQ(m->settings.window_scale, 2);
    m->settings.fullscreen = 0;
    launcher_model_set_scale(m.get(), 9);
    EXPECT_EQ(m->settings.window_scale, 6);
    launcher_model_set_scale(m.get(), -1);
    EXPECT_EQ(m->settings.window_scale, 1);
}

TEST(LauncherSettingsOps, DeadzoneCycleStepsByFiveAndPlayerTwoFollows) {
    const int32_t cases[][2] = {{47, 50}, {50, 0}, {0, 5}, {3, 5}, {80, 0}, {-4, 5}};
    for (const auto& c : cases) {
        auto m = make_model(nullptr);
        m->settings.deadzone[0] = c[0];
        m->settings.deadzone[1] = 33;
        launcher_model_cycle_deadzone_pct(m.get());
        EXPECT_EQ(m->settings.deadzone[0], c[1]) << c[0];
        EXPECT_EQ(m->settings.deadzone[1], c[1]) << c[0];
    }
}

TEST(LauncherSettingsOps, LabelsOfStoredValues) {
    struct Case {
        const char* name;
        void (*set)(ZorvLauncherCSettings&);
        const char* (*label)(const LauncherModel*);
        const char* expected;
    };
    const Case cases[] = {
        {"aa 3", [](ZorvLauncherCSettings& s) { s.msaa = 3; }, launcher_model_aa_label, "On"},
        {"aa 0", [](ZorvLauncherCSettings& s) { s.msaa = 0; }, launcher_model_aa_label, "Off"},
        {"interval 30", [](ZorvLauncherCSettings& s) { s.rewind_interval = 30; }, launcher_model_rewind_interval_label,
         "30"},
        {"interval 2", [](ZorvLauncherCSettings& s) { s.rewind_interval = 2; }, launcher_model_rewind_interval_label,
         "15"},
        {"depth 0", [](ZorvLauncherCSettings& s) { s.rewind_depth = 0; }, launcher_model_rewind_depth_label, "50"},
        {"depth 150", [](ZorvLauncherCSettings& s) { s.rewind_depth = 150; }, launcher_model_rewind_depth_label,
         "150"},
        {"scale 0", [](ZorvLauncherCSettings& s) { s.window_scale = 0; }, launcher_model_scale_label, "1x"},
        {"scale 3", [](ZorvLauncherCSettings& s) { s.window_scale = 3; }, launcher_model_scale_label, "3x"},
        {"supersampling 9", [](ZorvLauncherCSettings& s) { s.supersampling = 9; },
         launcher_model_supersampling_label, "4x"},
        {"deadzone 70", [](ZorvLauncherCSettings& s) { s.deadzone[0] = 70; }, launcher_model_deadzone_pct_label,
         "50%"},
        {"fullscreen 7", [](ZorvLauncherCSettings& s) { s.fullscreen = 7; }, launcher_model_fullscreen_label,
         "Exclusive"},
        {"interp 0", [](ZorvLauncherCSettings& s) { s.interp_fps = 0; }, launcher_model_interp_fps_label,
         "Display refresh"},
        {"interp 144", [](ZorvLauncherCSettings& s) { s.interp_fps = 144; }, launcher_model_interp_fps_label,
         "144 fps"},
        {"vsync 0", [](ZorvLauncherCSettings& s) { s.vsync = 0; }, launcher_model_vsync_label, "On"},
        {"movie filter 7", [](ZorvLauncherCSettings& s) { s.fmv_filter = 7; }, launcher_model_fmv_filter_label,
         "Bicubic"},
        {"freq", [](ZorvLauncherCSettings& s) { s.audio_freq = 44100; }, launcher_model_freq_label, "44100 Hz"},
        {"no audio device", [](ZorvLauncherCSettings& s) { s.audio_device[0] = '\0'; },
         launcher_model_audio_device_label, "(system default)"},
        {"window 0 at 4:3", [](ZorvLauncherCSettings& s) { s.window_width = 0; }, launcher_model_window_size_label,
         "960 \xC3\x97 720"},
        {"window 1280 at 16:9",
         [](ZorvLauncherCSettings& s) {
             s.window_width = 1280;
             s.aspect = 1;
         },
         launcher_model_window_size_label, "1280 \xC3\x97 720"},
        {"window 1920 at 21:9",
         [](ZorvLauncherCSettings& s) {
             s.window_width = 1920;
             s.aspect = 2;
         },
         launcher_model_window_size_label, "1920 \xC3\x97 822"},
        {"cells 0", [](ZorvLauncherCSettings& s) { s.ws_cells = 0; }, launcher_model_ws_cells_label, "8 cells"},
        {"screen kind 9", [](ZorvLauncherCSettings& s) { s.screen_kind = 9; }, launcher_model_screen_kind_label,
         "Trinitron"},
        {"renderer 1 without lists", [](ZorvLauncherCSettings& s) { s.renderer_index = 1; },
         launcher_model_renderer_label, "OpenGL"},
    };
    for (const Case& c : cases) {
        auto m = make_model(nullptr);
        c.set(m->settings);
        EXPECT_STREQ(c.label(m.get()), c.expected) << c.name;
    }
}

TEST(LauncherSettingsOps, NullModelIsHarmless) {
    launcher_model_cycle_scale(nullptr);
    launcher_model_cycle_view_mode(nullptr);
    launcher_model_set_shader_path(nullptr, "x");
    EXPECT_STREQ(launcher_model_scaling_filter_label(nullptr), "Nearest");
    EXPECT_STREQ(launcher_model_view_mode_label(nullptr), "Native");
    EXPECT_EQ(launcher_model_renderer_count(nullptr), 2);
    EXPECT_EQ(launcher_model_each_cycle_label(nullptr, launcher_model_cycle_aa, launcher_model_aa_label, nullptr,
                                              nullptr),
              0);
}

TEST(LauncherSettingsOps, ScalingFilterCycleAndLinearToggle) {
    const ZorvLauncherCGameInfo game = everything_offered();
    auto m = make_model(&game);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        seen.emplace_back(launcher_model_scaling_filter_label(m.get()));
        launcher_model_cycle_scaling_filter(m.get());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Nearest", "Linear", "Sharp fractional", "Nearest"}));
    m->settings.linear_filtering = 0;
    m->settings.sharp_fractional = 1;
    launcher_model_toggle_filter(m.get());
    EXPECT_EQ(m->settings.linear_filtering, 1);
    EXPECT_EQ(m->settings.sharp_fractional, 0);
}

TEST(LauncherSettingsOps, ShaderChoiceSwitchesToTheSecondRenderer) {
    const char* one_id[] = {"soft"};
    const char* two_ids[] = {"soft", "vulkan"};
    struct Case {
        const char* const* ids;
        int32_t count;
        const char* expected_name;
    };
    const Case cases[] = {{one_id, 1, ""}, {two_ids, 2, "vulkan"}, {nullptr, 0, ""}};
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game = everything_offered();
        game.renderer_ids = c.ids;
        game.renderer_count = c.count;
        auto m = make_model(&game);
        copy_str(m->settings.renderer_name, sizeof m->settings.renderer_name, "stale");
        launcher_model_set_shader_path(m.get(), "/shaders/crt.glsl");
        EXPECT_STREQ(m->settings.shader_path, "/shaders/crt.glsl");
        EXPECT_EQ(m->settings.output_method, 2);
        EXPECT_EQ(m->settings.renderer_index, 1);
        EXPECT_STREQ(m->settings.renderer_name, c.expected_name) << c.count;
        launcher_model_clear_shader_path(m.get());
        EXPECT_STREQ(m->settings.shader_path, "");
    }
}

TEST(LauncherSettingsOps, RendererChoiceFollowsIdsOrLabels) {
    const char* ids[] = {"soft", "gl", "vulkan"};
    const char* labels[] = {"Software", "", "Vulkan"};
    ZorvLauncherCGameInfo game{};
    game.renderer_offered = 1;
    game.renderer_ids = ids;
    game.renderer_labels = labels;
    game.renderer_count = 3;

    ZorvLauncherCSettings stored{};
    copy_str(stored.renderer_name, sizeof stored.renderer_name, "vulkan");
    auto m = make_model(&game, &stored);
    EXPECT_EQ(m->settings.renderer_index, 2);  // found by id at start
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "Vulkan");
    launcher_model_toggle_renderer(m.get());
    EXPECT_EQ(m->settings.renderer_index, 0);
    EXPECT_STREQ(m->settings.renderer_name, "soft");
    launcher_model_set_renderer_id(m.get(), "gl");
    EXPECT_EQ(m->settings.renderer_index, 1);
    EXPECT_STREQ(launcher_model_renderer_label(m.get()), "gl");  // empty label shows the id
    launcher_model_set_renderer_id(m.get(), "metal");
    EXPECT_EQ(m->settings.renderer_index, 1);
    launcher_model_set_renderer(m.get(), 40);
    EXPECT_STREQ(launcher_model_renderer_id(m.get()), "vulkan");

    copy_str(stored.renderer_name, sizeof stored.renderer_name, "unknown");
    auto fresh = make_model(&game, &stored);
    EXPECT_EQ(fresh->settings.renderer_index, 0);
    EXPECT_STREQ(fresh->settings.renderer_name, "soft");

    const char* only_labels[] = {"Software", "Fast OpenGL", "OpenGL HD"};
    ZorvLauncherCGameInfo labelled{};
    labelled.renderer_offered = 1;
    labelled.renderer_labels = only_labels;
    labelled.renderer_count = 3;
    ZorvLauncherCSettings beyond{};
    beyond.renderer_index = 7;
    auto l = make_model(&labelled, &beyond);
    EXPECT_EQ(l->settings.renderer_index, 1);  // the first label with "OpenGL"
    EXPECT_STREQ(launcher_model_renderer_label_at(l.get(), 3), "");
}

TEST(LauncherSettingsOps, ViewModeCycles) {
    struct Case {
        const char* name;
        int32_t aspect_choices;
        int32_t adaptive_offered;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"no aspect row", 0, 1, {"Native", "16:9 fixed", "Adaptive", "Native"}},
        {"no aspect row, no adaptive", 0, 0, {"Native", "16:9 fixed", "Native"}},
        {"all built-in aspects",
         0x6,
         1,
         {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)", "Adaptive", "4:3 (Native)"}},
        {"21:9 only, no adaptive", 0x4, 0, {"4:3 (Native)", "21:9 (Ultrawide)", "4:3 (Native)"}},
    };
    for (const Case& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.widescreen_offered = 1;
        game.aspect_choices = c.aspect_choices;
        game.adaptive_view_offered = c.adaptive_offered;
        auto m = make_model(&game);
        std::vector<std::string> seen;
        for (size_t i = 0; i < c.labels.size(); ++i) {
            seen.emplace_back(launcher_model_view_mode_label(m.get()));
            launcher_model_cycle_view_mode(m.get());
        }
        EXPECT_EQ(seen, c.labels) << c.name;
    }
}

TEST(LauncherSettingsOps, GameAspectListCyclesToAdaptive) {
    const char* aspects[] = {"Original", "Wide"};
    ZorvLauncherCGameInfo game{};
    game.aspect_labels = aspects;
    game.aspect_label_count = 2;
    game.adaptive_view_offered = 1;
    auto m = make_model(&game);
    launcher_model_cycle_view_mode(m.get());
    EXPECT_STREQ(launcher_model_view_mode_label(m.get()), "Wide");
    launcher_model_cycle_view_mode(m.get());
    EXPECT_STREQ(launcher_model_view_mode_label(m.get()), "Adaptive");
    launcher_model_cycle_view_mode(m.get());
    EXPECT_STREQ(launcher_model_view_mode_label(m.get()), "Original");
}

TEST(LauncherSettingsOps, AspectRowCyclesOfferedChoicesAndFreezesInAdaptiveFullscreen) {
    ZorvLauncherCGameInfo game{};
    game.aspect_choices = 0x2;  // 16:9 only
    game.adaptive_view_offered = 1;
    auto m = make_model(&game);
    launcher_model_cycle_aspect(m.get());
    EXPECT_EQ(m->settings.aspect, 1);
    launcher_model_cycle_aspect(m.get());
    EXPECT_EQ(m->settings.aspect, 0);
    m->settings.adaptive_view = 1;
    m->settings.fullscreen = 1;
    launcher_model_cycle_aspect(m.get());
    EXPECT_EQ(m->settings.aspect, 0);

    ZorvLauncherCGameInfo none{};
    auto n = make_model(&none);
    launcher_model_cycle_aspect(n.get());
    EXPECT_EQ(n->settings.aspect, 0);
}

TEST(LauncherSettingsOps, TextureFilterFollowsTheGameList) {
    const char* labels[] = {"Point", "Smooth", "xBR"};
    const int32_t values[] = {0, 4, 9};
    ZorvLauncherCGameInfo game{};
    game.texture_filter_labels = labels;
    game.texture_filter_values = values;
    game.texture_filter_count = 3;
    ZorvLauncherCSettings stored{};
    stored.texture_filter = 5;
    auto m = make_model(&game, &stored);
    EXPECT_EQ(m->settings.texture_filter, 0);  // unknown at start: the first value
    launcher_model_toggle_texture_filter(m.get());
    EXPECT_STREQ(launcher_model_texture_filter_label(m.get()), "Smooth");
    m->settings.texture_filter = 9;
    launcher_model_toggle_texture_filter(m.get());
    EXPECT_EQ(m->settings.texture_filter, 0);
    EXPECT_EQ(launcher_model_normalize_texture_filter(m.get(), 4), 4);
    EXPECT_EQ(launcher_model_normalize_texture_filter(m.get(), 3), 0);

    auto plain = make_model(nullptr);
    plain->settings.texture_filter = 0;
    launcher_model_toggle_texture_filter(plain.get());
    EXPECT_STREQ(launcher_model_texture_filter_label(plain.get()), "Bilinear");
}

TEST(LauncherSettingsOps, InternalResolutionNeedsBothLists) {
    const char* labels[] = {"1x", "2x", "4x"};
    const int32_t values[] = {1, 2, 4};
    ZorvLauncherCGameInfo game{};
    game.internal_resolution_offered = 1;
    game.internal_resolution_labels = labels;
    game.internal_resolution_values = values;
    game.internal_resolution_count = 3;
    ZorvLauncherCSettings stored{};
    stored.internal_resolution = 3;
    auto m = make_model(&game, &stored);
    EXPECT_EQ(m->settings.internal_resolution, 1);
    launcher_model_set_internal_resolution(m.get(), 2);
    EXPECT_STREQ(launcher_model_internal_resolution_label(m.get()), "4x");
    launcher_model_set_internal_resolution(m.get(), 3);
    EXPECT_EQ(launcher_model_internal_resolution_index(m.get()), 2);

    game.internal_resolution_values = nullptr;
    auto half = make_model(&game, &stored);
    EXPECT_EQ(launcher_model_internal_resolution_offered(half.get()), 0);
    EXPECT_EQ(launcher_model_internal_resolution_index(half.get()), -1);
    EXPECT_EQ(half->settings.internal_resolution, 3);
}

TEST(LauncherSettingsOps, RewindIntervalThirtyIsFifteenAfterARestart) {
    ZorvLauncherCGameInfo game = everything_offered();
    auto m = make_model(&game);
    m->settings.rewind_interval = 15;
    launcher_model_cycle_rewind_interval(m.get());
    EXPECT_STREQ(launcher_model_rewind_interval_label(m.get()), "30");
    ZorvLauncherCSettings saved{};
    launcher_model_commit(m.get(), &saved);
    auto restarted = make_model(&game, &saved);
    EXPECT_EQ(restarted->settings.rewind_interval, 15);
}

TEST(LauncherSettingsOps, StoredValuesOutsideTheirRangesAreMendedAtStart) {
    const char* languages[] = {"English", "Deutsch"};
    ZorvLauncherCGameInfo game = everything_offered();
    game.vrr_offered = 0;
    game.languages = languages;
    game.language_count = 2;
    ZorvLauncherCSettings stored{};
    stored.vsync = 4;
    stored.supersampling = 0;
    stored.interp_fps = 100;
    stored.language = 5;
    stored.window_width = 1000;
    stored.screen_kind = 8;
    auto m = make_model(&game, &stored);
    EXPECT_EQ(m->settings.vsync, 1);
    EXPECT_EQ(m->settings.supersampling, 1);
    EXPECT_EQ(m->settings.interp_fps, 0);
    EXPECT_EQ(m->settings.language, 1);
    EXPECT_STREQ(launcher_model_language_label(m.get()), "Deutsch");
    EXPECT_EQ(m->settings.window_width, 1280);
    EXPECT_EQ(m->settings.screen_kind, 3);
    launcher_model_cycle_language(m.get());
    EXPECT_EQ(m->settings.language, 0);
}

TEST(LauncherSettingsOps, EachCycleLabelListsTheCycleWithoutChangingTheModel) {
    const ZorvLauncherCGameInfo game = everything_offered();
    auto m = make_model(&game);
    m->settings.vsync = 2;
    std::vector<std::string> labels;
    const int count = launcher_model_each_cycle_label(
        m.get(), launcher_model_cycle_vsync, launcher_model_vsync_label,
        [](const char* label, void* user) { static_cast<std::vector<std::string>*>(user)->emplace_back(label); },
        &labels);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(labels, (std::vector<std::string>{"Off", "Adaptive", "VRR", "On"}));
    EXPECT_EQ(m->settings.vsync, 2);
}

TEST(LauncherSettingsOps, EachCycleLabelStopsAfterSixtyFourLabels) {
    auto m = make_model(nullptr);
    const int count = launcher_model_each_cycle_label(
        m.get(), [](LauncherModel* p) { p->settings.volume += 1; },
        [](const LauncherModel* p) {
            static char text[16];
            std::snprintf(text, sizeof text, "%d", p->settings.volume);
            return static_cast<const char*>(text);
        },
        nullptr, nullptr);
    EXPECT_EQ(count, 64);
    EXPECT_EQ(m->settings.volume, 0);
}

TEST(LauncherSettingsOps, ClampedSets) {
    const ZorvLauncherCGameInfo game = everything_offered();
    auto m = make_model(&game);
    launcher_model_volume_delta(m.get(), 150);
    EXPECT_EQ(m->settings.volume, 100);
    launcher_model_volume_delta(m.get(), -300);
    EXPECT_EQ(m->settings.volume, 0);
    launcher_model_set_run_ahead(m.get(), 9);
    EXPECT_EQ(m->settings.run_ahead, 4);
    launcher_model_set_scanline_strength_pct(m.get(), 0);
    EXPECT_EQ(launcher_model_scanline_strength_pct(m.get()), 1);
    launcher_model_set_fullscreen(m.get(), -2);
    EXPECT_EQ(m->settings.fullscreen, 0);
    launcher_model_set_screen_kind(m.get(), 12);
    EXPECT_EQ(m->settings.screen_kind, 3);
    m->settings.scanline_strength = 0;
    launcher_model_toggle_scanlines(m.get());
    EXPECT_EQ(m->settings.scanline_strength, 50);
    const std::string long_name(300, 'a');
    launcher_model_set_audio_device(m.get(), long_name.c_str());
    EXPECT_EQ(std::string(m->settings.audio_device).size(), 127u);
}

}  // namespace

}  // namespace settings_ops_test
