// Mod presentation, timing and input setters: ranges, messages, what the readers see, and the
// starting values of each run.
#include <gtest/gtest.h>

#include <string>

#include "devices/cdrom/cdrom_mod_speed.h"
#include "devices/input/keybinds.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/sio/memcard.h"
#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/frame_loop/input/input_step.h"
#include "frontend/frame_loop/mod_presentation.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/game_run/game_run.h"
#include "frontend/startup/config_steps/frontend_defaults.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/startup_state.h"
#include "gpu/backend.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "mods/runtime/host_enhancements.h"
#include "mods/runtime/video/draw_distance_clamp.h"
#include "state/rewind/rewind.h"
#include "state/savestates/savestate_requests.h"

namespace mod_presentation_test {

namespace {

class ModPresentation : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        game_run_values_reset();
        presentation_state_reset();
        present_cadence_reset();
        frame_loop_reset();
        mod_presentation_start_run();
        gl_interpolation_reset();
    }
};

struct Captured {
    int result;
    std::string out, err;
};

template <typename F>
Captured capture(F call) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = call();
    std::string err = testing::internal::GetCapturedStderr();
    return {result, testing::internal::GetCapturedStdout(), err};
}

TEST_F(ModPresentation, FixedAspectRangesAndMessages) {
    struct Case {
        unsigned w, h;
        int accepted;
    };
    const Case cases[] = {{16, 9, 1}, {4, 3, 1}, {99, 1, 1}, {3, 4, 0}, {0, 9, 0}, {100, 9, 0}, {16, 0, 0}};
    for (const Case& c : cases) {
        const Captured r = capture([&] { return psx_mod_set_fixed_display_aspect(c.w, c.h); });
        EXPECT_EQ(r.result, c.accepted) << c.w << ":" << c.h;
        const std::string text = std::to_string(c.w) + ":" + std::to_string(c.h) + "\n";
        EXPECT_EQ(r.out, c.accepted ? "psxzorv: mod selected fixed display aspect " + text : "");
        EXPECT_EQ(r.err, c.accepted ? "" : "psxzorv: mod rejected invalid display aspect " + text);
    }
}

TEST_F(ModPresentation, FixedAspectReachesTheDisplayAspectAndEndsAdaptive) {
    capture([] { return psx_mod_set_adaptive_display_aspect(21, 9); });
    capture([] { return psx_mod_set_fixed_display_aspect(16, 9); });
    int w = 0, h = 0;
    frame_display_aspect(&w, &h);
    EXPECT_EQ(w * 100 + h, 1609);
    EXPECT_EQ(game_run_values().aspect_width, 16);
    EXPECT_EQ(presentation_state().aspect_h, 9);
    // The adaptive message names the fixed aspect in force as its initial one.
    const Captured r = capture([] { return psx_mod_set_adaptive_display_aspect(0, 0); });
    EXPECT_EQ(r.out,
              "psxzorv: mod selected adaptive display aspect (initial 16:9, fit to window, no upper aspect limit)\n");
}

TEST_F(ModPresentation, NativeVblankRate) {
    struct Case {
        uint32_t rate;
        int accepted;
        int vsync_after;  // the vsync setting starts at 1
        const char* out;
    };
    const Case cases[] = {
        {60, 1, 1, "psxzorv: mod selected native guest VBlank pacing at 60 FPS (16.6667 ms/frame)\n"},
        {61, 1, 0, "psxzorv: mod selected native guest VBlank pacing at 61 FPS (16.3934 ms/frame)\n"},
        {0, 1, 0, "psxzorv: mod selected uncapped native guest VBlank pacing\n"},
        {59, 0, 1, ""},
        {1001, 0, 1, ""},
    };
    for (const Case& c : cases) {
        mod_presentation_start_run();
        present_set_vsync_setting(1);
        const Captured r = capture([&] { return psx_mod_set_native_vblank_rate(c.rate); });
        EXPECT_EQ(r.result, c.accepted) << c.rate;
        EXPECT_EQ(r.out, c.out) << c.rate;
        EXPECT_EQ(present_vsync_setting(), c.vsync_after) << c.rate;
        // The guest's video standard does not take the mod's pacing back.
        sync_guest_cadence_to_video_standard();
        const double period = !c.accepted ? PSX_NTSC_FRAME_MS : c.rate == 0 ? 0.0 : 1000.0 / c.rate;
        EXPECT_DOUBLE_EQ(present_guest_period_ms(), period) << c.rate;
        if (!c.accepted) {
            EXPECT_EQ(r.err, "psxzorv: mod rejected invalid native VBlank rate " + std::to_string(c.rate) + " FPS\n");
        }
    }
    EXPECT_DOUBLE_EQ(present_guest_period_ms(), PSX_NTSC_FRAME_MS);  // the refusals changed nothing
}

TEST_F(ModPresentation, FrameInterpolationSettings) {
    present_set_vsync_setting(1);
    Captured r = capture([] { return psx_mod_set_frame_interpolation(59); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.err, "psxzorv: mod rejected invalid interpolated frame rate 59 FPS\n");
    EXPECT_EQ(present_frame_interpolation(), 0);
    EXPECT_EQ(capture([] { return psx_mod_set_frame_interpolation(1001); }).result, 0);

    r = capture([] { return psx_mod_set_frame_interpolation(120); });
    EXPECT_EQ(r.result, 1);
    EXPECT_NE(r.out.find("psxzorv: mod selected presentation-only temporal blending at 120 presents/s; guest timing "
                         "remains stock (no motion vectors)\n"),
              std::string::npos);
    EXPECT_NE(present_frame_interpolation(), 0);
    EXPECT_EQ(gl_interpolation_settings().present_hz, 120.0);
    EXPECT_EQ(present_vsync_setting(), 0);
    EXPECT_EQ(presentation_state().renderer, 1);

    struct Case {
        uint32_t value;
        int accepted;
        const char* text;
    };
    const Case blends[] = {{0, 1, "psxzorv: frame-interpolation blend = linear crossfade\n"},
                           {1, 1, "psxzorv: frame-interpolation blend = motion-adaptive clarity\n"},
                           {2, 1, "psxzorv: frame-interpolation blend = hold (render passes supply in-between frames)\n"},
                           {3, 0, "psxzorv: mod rejected invalid frame-interpolation blend 3\n"}};
    for (const Case& c : blends) {
        r = capture([&] { return psx_mod_set_frame_interpolation_blend(c.value); });
        EXPECT_EQ(r.result, c.accepted);
        EXPECT_EQ(c.accepted ? r.out : r.err, c.text);
    }
    EXPECT_EQ(gl_interpolation_settings().hold_mode, 1);
    // A later rate switch keeps the blend the mod chose.
    ASSERT_EQ(capture([] { return psx_mod_set_frame_interpolation(90); }).result, 1);
    EXPECT_EQ(gl_interpolation_settings().hold_mode, 1);
    EXPECT_EQ(gl_interpolation_settings().present_hz, 90.0);
    const Case sources[] = {{1, 1, "psxzorv: frame-interpolation source = guest frame flips\n"},
                            {0, 1, "psxzorv: frame-interpolation source = every guest VBlank\n"},
                            {2, 0, "psxzorv: mod rejected invalid frame-interpolation source 2\n"}};
    for (const Case& c : sources) {
        r = capture([&] { return psx_mod_set_frame_interpolation_source(c.value); });
        EXPECT_EQ(r.result, c.accepted);
        // The renderer logs its own line before ours.
        EXPECT_NE((c.accepted ? r.out : r.err).find(c.text), std::string::npos) << c.value;
        EXPECT_EQ(gl_interpolation_settings().flip_aware, c.accepted ? int(c.value) : 0) << c.value;
    }
}

TEST_F(ModPresentation, AutoSkipFmvReachesTheFrameLoop) {
    Captured r = capture([] { return psx_mod_set_auto_skip_fmv(1); });
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out, "psxzorv: mod enabled automatic FMV skipping\n");
    EXPECT_EQ(frame_loop_config()->movie_skip.auto_skip_fmv, 1);
    r = capture([] { return psx_mod_set_auto_skip_fmv(2); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.err, "psxzorv: mod rejected invalid auto-skip-FMV value 2\n");
    EXPECT_EQ(frame_loop_config()->movie_skip.auto_skip_fmv, 1);
    r = capture([] { return psx_mod_set_auto_skip_fmv(0); });
    EXPECT_EQ(r.out, "psxzorv: mod disabled automatic FMV skipping\n");
    EXPECT_EQ(frame_loop_config()->movie_skip.auto_skip_fmv, 0);
}

TEST_F(ModPresentation, SmallSettersCheckTheirRange) {
    EXPECT_EQ(psx_mod_set_widescreen_hud_size(1), 1);
    EXPECT_EQ(psx_mod_set_widescreen_hud_size(0), 1);
    EXPECT_EQ(psx_mod_set_widescreen_hud_size(2), 0);
    psx_mod_set_texture_filter(2);
    EXPECT_EQ(presentation_state().texture_filter_override, 2);
    psx_mod_set_texture_filter(3);
    EXPECT_EQ(presentation_state().texture_filter_override, 2);
    Captured r = capture([] { return psx_mod_set_bezel_artwork(""); });
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.err, "psxzorv: mod rejected empty bezel artwork path\n");
    EXPECT_EQ(capture([] { return psx_mod_set_bezel_artwork(nullptr); }).result, 0);
    r = capture([] { return psx_mod_set_bezel_artwork("frame.png"); });
    EXPECT_EQ(r.out, "psxzorv: mod selected bezel artwork frame.png\n");
    EXPECT_STREQ(psx_mod_bezel_artwork(), "frame.png");
}

TEST_F(ModPresentation, BlocksForwardToRewindAndSavestates) {
    EXPECT_EQ(psx_mod_set_rewind_blocked(0, 1), 1);
    EXPECT_EQ(psx_rewind_title_blocked(), 1);
    EXPECT_EQ(psx_mod_set_rewind_blocked(0, 0), 1);
    EXPECT_EQ(psx_rewind_title_blocked(), 0);
    EXPECT_EQ(psx_mod_set_savestate_blocked(1, 0), 1);
    EXPECT_EQ(savestate_title_blocked(), 1);
    EXPECT_EQ(psx_mod_set_savestate_blocked(0, 0), 1);
    EXPECT_EQ(savestate_title_blocked(), 0);
}

TEST_F(ModPresentation, DiscSpeedAndControllerOverrideEdges) {
    EXPECT_EQ(capture([] { return psx_mod_set_disc_speed(0, 0); }).result, 0);
    const Captured r = capture([] { return psx_mod_set_disc_speed(0, 257); });
    EXPECT_EQ(r.err, "psxzorv: mod rejected disc speed (divisor 0, instant budget 257)\n");
    EXPECT_EQ(psx_mod_set_disc_speed(8, 999), 1);
    EXPECT_EQ(cdrom_mod_speed().disc_divisor, 8);
    EXPECT_EQ(cdrom_mod_speed().instant_budget, -1);
    EXPECT_EQ(capture([] { return psx_mod_set_controller_mode_override(1, 1); }).result, 0);
    EXPECT_EQ(capture([] { return psx_mod_set_controller_mode_override(0, 3); }).result, 0);
    EXPECT_EQ(mod_controller_mode_override(), -1);
}

TEST_F(ModPresentation, ScanlinesReaderSeesTheStoredStrength) {
    psx_video_set_scanlines(1, 0.25f);
    psx_video_set_scanlines(1, 1.5f);  // out of range: the stored strength stays
    float strength = 0.0f;
    EXPECT_EQ(psx_video_get_scanlines(&strength), 1);
    EXPECT_FLOAT_EQ(strength, 0.25f);
    psx_video_set_scanlines(0, -1.0f);
    EXPECT_EQ(psx_video_get_scanlines(nullptr), 0);
    psx_video_set_scanlines(0, 0.5f);
}

TEST_F(ModPresentation, JogconSwitchLogsOnlyChanges) {
    psx_jogcon_ffb_set_player_enabled(0);
    const Captured r = capture([] {
        psx_jogcon_ffb_set_player_enabled(1);
        psx_jogcon_ffb_set_player_enabled(7);
        return psx_jogcon_ffb_player_enabled();
    });
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.out, "psxzorv: EXPERIMENTAL JogCon wheel force feedback on (player setting)\n");
    capture([] {
        psx_jogcon_ffb_set_player_enabled(0);
        return 0;
    });
    EXPECT_EQ(psx_jogcon_ffb_player_enabled(), 0);
}

int g_order = 0;
int g_first = 0, g_second = 0;

TEST_F(ModPresentation, FrameHooksRunInRegistrationOrder) {
    g_order = g_first = g_second = 0;
    // The list lives for the process; these hooks only count.
    mod_register_frame_hook(nullptr);
    mod_register_frame_hook([] { g_first = ++g_order; });
    mod_register_frame_hook([] { g_second = ++g_order; });
    g_order = 0;
    mod_run_frame_hooks();
    EXPECT_LT(g_first, g_second);
    EXPECT_GT(g_first, 0);
}

TEST_F(ModPresentation, EachRunStartsFromTheTitlesValues) {
    GameRunValues& g = game_run_values();
    g.vsync = 1;
    g.fmv_skip = true;
    g.frame_interpolation = false;
    capture([] {
        psx_mod_set_controller_mode_override(0, 2);
        psx_mod_allow_direct_shortcut(1);
        psx_mod_set_host_rumble(0, 1, 50);
        psx_mod_set_rewind_blocked(1, 1);
        psx_mod_set_savestate_blocked(1, 1);
        psx_mod_set_load_acceleration(4, 2);
        psx_mod_set_disc_speed(2, 0);
        psx_mod_set_adaptive_display_aspect(0, 0);
        psx_mod_set_bezel_artwork("b.png");
        psx_mod_set_texture_filter(1);
        psx_mod_set_frame_interpolation(0);
        psx_mod_set_native_vblank_rate(120);
        psx_mod_set_auto_skip_fmv(0);
        return 0;
    });
    mod_presentation_start_run();
    EXPECT_EQ(mod_controller_mode_override(), -1);
    EXPECT_EQ(frame_hotkey_direct(1), 0);
    EXPECT_EQ(psx_rewind_title_blocked(), 0);
    EXPECT_EQ(savestate_title_blocked(), 0);
    EXPECT_EQ(cdrom_mod_speed().load_multiplier, -1);
    EXPECT_EQ(cdrom_mod_speed().disc_divisor, -1);
    EXPECT_STREQ(psx_mod_bezel_artwork(), "");
    EXPECT_EQ(presentation_state().texture_filter_override, -1);
    EXPECT_EQ(present_vsync_setting(), 1);
    EXPECT_EQ(present_frame_interpolation(), 0);
    EXPECT_DOUBLE_EQ(present_guest_period_ms(), PSX_NTSC_FRAME_MS);
    EXPECT_EQ(frame_loop_config()->movie_skip.auto_skip_fmv, 1);
    // The run's frame-loop configuration carries the title's FMV skipping as well.
    StartupState state;
    EXPECT_EQ(frame_loop_config_for_run(state).movie_skip.auto_skip_fmv, 1);
    g.fmv_skip = false;
    EXPECT_EQ(frame_loop_config_for_run(state).movie_skip.auto_skip_fmv, 0);
}

int keep_card(int, uint8_t*, uint8_t*, int32_t) { return 1; }
int mouse_active(uint32_t) { return 1; }
void mouse_events(const DEZEvuMouseEvent*) {}
void mouse_sample(uint64_t, DEZEvuMouseSample*) {}

// What a previous run's plugins installed in the input, card and code layers ends with that run.
TEST_F(ModPresentation, ANewRunStartsWithoutThePreviousRunsCodecMousePolicyKeysClampAndSelectors) {
    uint8_t keys[512] = {};
    keys[4] = 1;  // A
    const uint16_t own_keys = psx_keybinds_pad_word(keys, 1);
    int32_t every_button_on_a[24];
    for (int32_t& code : every_button_on_a) code = 4;
    ASSERT_EQ(psx_keybinds_set_session_player(1, every_button_on_a), 1);
    ASSERT_NE(psx_keybinds_pad_word(keys, 1), own_keys);
    memcard_set_extension_codec(keep_card, keep_card);
    ASSERT_EQ(memcard_extension_codec_active(), 1);
    const DEZEvuMousePolicy policy{sizeof(DEZEvuMousePolicy), 0, mouse_active, mouse_events, mouse_sample};
    ASSERT_EQ(psx_mod_set_local_mouse_policy(&policy), 1);
    psx_mod_set_draw_distance_clamp(1);
    psx_mod_immediate_begin_session(1);
    psx_mod_immediate_begin_activation();
    psx_mod_set_immediate_selector(0, 1);  // refused online: the session is marked invalid
    psx_mod_immediate_end_activation();
    ASSERT_EQ(psx_mod_immediate_session_valid(), 0);

    mod_presentation_start_run();
    EXPECT_EQ(psx_keybinds_pad_word(keys, 1), own_keys);
    EXPECT_EQ(memcard_extension_codec_active(), 0);
    EXPECT_EQ(psx_local_mouse_installed(), 0);
    EXPECT_EQ(psx_mod_draw_distance_clamp_enabled(), 0);
    EXPECT_EQ(psx_mod_immediate_session_valid(), 1);
}

}  // namespace

}  // namespace mod_presentation_test
