// Widescreen projection refresh: the hold before the game starts, the mode from the display aspect
// and the native-wide switch, and applying only on a change.
#include <gtest/gtest.h>

#include "config/settings/player_settings_apply.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/config_steps/title_widescreen.h"
#include "frontend/startup/config_steps/title_widescreen_projection.h"
#include "gpu/enhancements.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_title_config.h"
#include "gpu/widescreen/ws_services.h"
#include "runtime/trace/fntrace.h"

namespace widescreen_projection_test {

namespace {

class WidescreenProjection : public ::testing::Test {
protected:
    void SetUp() override {
        game_run_values_reset();
        widescreen_projection_reset();
        gpu_ws_reset();
        fntrace_restore_game_started(0);
    }
    void TearDown() override {
        gte_set_display_aspect(4, 3);
        gte_set_fov_scale(1, 1);
        player_settings_run_values_reset();
        fntrace_restore_game_started(0);
        widescreen_projection_reset();
        gpu_ws_reset();
        game_run_values_reset();
    }
    static void aspect(int32_t w, int32_t h, bool native_wide) {
        game_run_values().aspect_width = w;
        game_run_values().aspect_height = h;
        game_run_values().native_wide = native_wide;
    }
    static void expect_ratio(int32_t p, int32_t q) {
        int32_t a = 0, b = 0;
        gpu_ws_ratio(&a, &b);
        EXPECT_EQ(a, p);
        EXPECT_EQ(b, q);
    }
};

TEST_F(WidescreenProjection, HeldAtFourThreeUntilTheGameStarts) {
    aspect(16, 9, false);
    refresh_widescreen_projection();
    EXPECT_EQ(gpu_ws_mode(), 0);
    expect_ratio(1, 1);
    fntrace_restore_game_started(1);
    refresh_widescreen_projection();
    EXPECT_EQ(gpu_ws_mode(), 1);
    expect_ratio(4, 3);
}

TEST_F(WidescreenProjection, ModeFromTheAspectAndTheNativeWideSwitch) {
    struct Case {
        int32_t w, h;
        bool native_wide;
        int local_view_only;
        int mode;
    } cases[] = {
        {16, 9, false, 0, 1}, {16, 9, true, 0, 2}, {4, 3, false, 0, 0}, {4, 3, true, 0, 0}, {16, 9, false, 1, 0},
    };
    fntrace_restore_game_started(1);
    for (const Case& c : cases) {
        widescreen_projection_reset();
        aspect(c.w, c.h, c.native_wide);
        gpu_ws_set_local_view_only(c.local_view_only);
        refresh_widescreen_projection();
        EXPECT_EQ(gpu_ws_mode(), c.mode) << c.w << ":" << c.h << " native " << c.native_wide;
    }
}

TEST_F(WidescreenProjection, AppliesOnlyOnAChange) {
    fntrace_restore_game_started(1);
    aspect(16, 9, false);
    refresh_widescreen_projection();
    EXPECT_EQ(gpu_ws_mode(), 1);
    gpu_ws_configure(4, 3, 0, 0, 0);  // a marker: a second apply would overwrite it
    refresh_widescreen_projection();
    EXPECT_EQ(gpu_ws_mode(), 0);
    psx_ws_set_native_wide(1);  // forces the next refresh to apply
    EXPECT_EQ(psx_ws_get_native_wide(), 1);
    EXPECT_EQ(gpu_ws_mode(), 2);
    psx_ws_set_native_wide(0);
    EXPECT_EQ(gpu_ws_mode(), 1);
}

// The GTE's aspect and field-of-view ratios show in its projection hook bit.
bool gte_ratio_applied() { return (g_gte_hooks & GTE_HOOKS_PROJECTION) != 0; }

TEST_F(WidescreenProjection, TheGteSqueezesOnlyTheExpandedView) {
    struct Case {
        int32_t w, h;
        bool native_wide, started;
        bool squeezed;
    } cases[] = {
        {16, 9, false, false, false},  // held before the game starts
        {16, 9, false, true, true},    // expanded view: the GTE at 16:9
        {16, 9, true, true, false},    // native wide: the GTE stays 4:3
        {4, 3, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << ":" << c.h << " native " << c.native_wide);
        widescreen_projection_reset();
        gte_set_display_aspect(21, 9);  // a marker the refresh must replace
        fntrace_restore_game_started(c.started);
        aspect(c.w, c.h, c.native_wide);
        refresh_widescreen_projection();
        EXPECT_EQ(gte_ratio_applied(), c.squeezed);
    }
}

TEST_F(WidescreenProjection, FieldOfViewEveryRefreshEvenWhileHeld) {
    struct Case {
        double scale;
        bool applied;
        uint32_t h;  // H = 1000 as the divide uses it: 1000 x 1000 / d, d the scale x 1000 (at least 1)
    } cases[] = {{1.25, true, 800},  {0.0004, true, 0xFFFF}, {0.5625, true, 1776},  // 562.5 rounds up to 563
                 {1.0, false, 1000}, {0.0, false, 1000},     {-2.0, false, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        widescreen_projection_reset();
        player_settings_run_values().fov_scale = c.scale;
        refresh_widescreen_projection();  // held: the scale still applies
        EXPECT_EQ(gte_ratio_applied(), c.applied);
        EXPECT_EQ(PSXZorv::GTE::projection_h(1000), c.h);
    }
}

int32_t scene_yes() { return 1; }

TEST_F(WidescreenProjection, SessionStartPutsBackWhatTheLastSessionChanged) {
    game_run_values().auto_ui_proportional = true;
    for (bool netplay_view : {true, false}) {
        SCOPED_TRACE(netplay_view);
        gpu_ws_set_local_view_only(!netplay_view);
        gpu_ws_set_auto_ui_proportional(0);  // a mod chose the original HUD size
        gpu_ws_set_adaptive_backdrop_preload(1);
        gpu_ws_configure(16, 9, 0, 0, 2);
        psx_mod_set_world_scene_predicate(scene_yes);
        psx_mod_set_retained_scene_predicate(scene_yes);
        psx_mod_set_native_wide_projection_correction(1);
        ASSERT_EQ(ws_game_mode(), 1);
        widescreen_session_start(netplay_view);
        EXPECT_EQ(gpu_ws_local_view_only(), netplay_view ? 1 : 0);
        EXPECT_TRUE(ws_config().auto_ui_proportional);
        EXPECT_EQ(g_ws_bd_margin, 0);
        EXPECT_EQ(ws_game_mode(), 0) << "no world scene predicate";
        EXPECT_EQ(gpu_ws_native_wide_projection_correction(nullptr), 0);
    }
}

}  // namespace

}  // namespace widescreen_projection_test
