// The frame loop's host-input steps: when host input is live for the local mouse, the mouse's
// on-screen notices, and the JogCon force-feedback switch.
#include <gtest/gtest.h>

#include <string>

#include "config/settings/player_settings_apply.h"
#include "devices/input/host_input_reset.h"
#include "devices/input/host_ui_capture.h"
#include "devices/input/input_host_hooks.h"
#include "devices/sio/sio_internal.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/input/input_step.h"
#include "frontend/game_run/host_input_start.h"
#include "runtime/clock/clock.h"

namespace frame_input_wiring_test {

namespace {

class FrameInputWiring : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        host_input_reset();
        frame_input_reset();
        frame_loop_set_services(nullptr);
    }
};

int yes() { return 1; }

TEST_F(FrameInputWiring, HostInputIsLiveOnlyWhileNoConditionHolds) {
    struct Case {
        const char* name;
        int input_word;
        bool netplay;
        bool selfcheck_locked;
        bool host_ui;
        bool render_pass;
        int live;
    };
    const Case cases[] = {
        {"nothing in the way", -1, false, false, false, false, 1},
        {"an input override", 0xFFFF, false, false, false, false, 0},
        {"override word 0", 0, false, false, false, false, 0},
        {"netplay", -1, true, false, false, false, 0},
        {"self-check lock", -1, false, true, false, false, 0},
        {"host UI captures input", -1, false, false, true, false, 0},
        {"a mod render pass", -1, false, false, false, true, 0},
    };
    for (const Case& c : cases) {
        InputHostHooks hooks{};
        if (c.netplay) hooks.netplay_active = yes;
        if (c.selfcheck_locked) hooks.selfcheck_input_locked = yes;
        input_set_host_hooks(&hooks);
        psx_host_set_ui_capture(c.host_ui ? 1 : 0);
        g_psx_render_pass_active = c.render_pass ? 1 : 0;
        EXPECT_EQ(local_mouse_live(c.input_word), c.live) << c.name;
        psx_host_set_ui_capture(0);
        g_psx_render_pass_active = 0;
    }
}

TEST_F(FrameInputWiring, StartInstallsTheOsdForMouseNoticesBeforeTheFirstFrame) {
    StartupState state;
    start_host_input(state);
    EXPECT_EQ(input_host_hooks().osd_notice, &host_osd_push);
    frame_input_step(-1, -1);
    EXPECT_EQ(input_host_hooks().osd_notice, &host_osd_push);
}

TEST_F(FrameInputWiring, StartSetsForceFeedbackFromThePlayerElseTheTitle) {
    struct Case {
        const char* name;
        int player_on;     // -1: no player setting
        bool title_on;
        int player_invert; // -1: no player setting
        bool title_invert;
        bool on, invert;
    };
    const Case cases[] = {
        {"nothing set", -1, false, -1, false, false, false},
        {"title default", -1, true, -1, true, true, true},
        {"player off beats title on", 0, true, 0, true, false, false},
        {"player on without title", 1, false, 1, false, true, true},
    };
    for (const Case& c : cases) {
        reset();
        player_settings_run_values_reset();
        StartupState state;
        state.options.headless = true;
        state.config.emplace();
        state.config->runtime.experimental_jogcon_force_feedback = c.title_on;
        state.config->runtime.experimental_jogcon_force_feedback_invert = c.title_invert;
        if (c.player_on >= 0) {
            state.settings.has_jogcon_force_feedback = true;
            state.settings.jogcon_force_feedback = c.player_on == 1;
        }
        if (c.player_invert >= 0) {
            state.settings.player_setting_values["controller.experimental_jogcon_force_feedback_invert"] =
                c.player_invert ? "true" : "false";
            player_settings_run_values().jogcon_force_feedback_invert = c.player_invert == 1;
        }
        testing::internal::CaptureStdout();
        start_host_input(state);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("force feedback on (player setting)") != std::string::npos, c.on) << c.name;
        EXPECT_EQ(psx_jogcon_ffb_player_enabled(), c.on ? 1 : 0) << c.name;
        if (!c.on) continue;
        // A JogCon pushing with full force: the sign of the constant force shows the invert flag.
        sio_init();
        sio_connect_pad(0);
        sio_set_pad_type(0, 2, 0x80, 0x80, 0x80, 0x80);
        g_sio_pad.jog_command = 1;
        g_sio_pad.jog_force = 15;
        testing::internal::CaptureStdout();
        frame_jogcon_step(1);
        const std::string trace = testing::internal::GetCapturedStdout();
        EXPECT_NE(trace.find(c.invert ? "constant=-32767" : "constant=32767"), std::string::npos) << c.name << trace;
    }
    player_settings_run_values_reset();
    sio_init();
}

TEST_F(FrameInputWiring, ForceFeedbackSwitchLogsOnlyChanges) {
    testing::internal::CaptureStdout();
    psx_jogcon_ffb_set_player_enabled(0);
    psx_jogcon_ffb_set_player_enabled(1);
    psx_jogcon_ffb_set_player_enabled(5);
    psx_jogcon_ffb_set_player_enabled(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: EXPERIMENTAL JogCon wheel force feedback on (player setting)\n"
              "psxzorv: EXPERIMENTAL JogCon wheel force feedback off (player setting)\n");
}

TEST_F(FrameInputWiring, ForceFeedbackStaysSilentWhileOffOrWithoutAJogcon) {
    testing::internal::CaptureStdout();
    frame_jogcon_step(1);
    psx_jogcon_ffb_set_player_enabled(1);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    frame_jogcon_step(1);  // port 1 is no JogCon: the command stays (0, 0), nothing changes
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

}  // namespace frame_input_wiring_test
