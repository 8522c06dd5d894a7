// Where the front end meets the host services: the UI capture flag reaches host input's liveness
// and the GunCon block, the title's pad-mode lock and the display aspect reach host input, and the
// session teardown drops the overlay, the input sink and the capture.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/folders.h"
#include "devices/input/host_input_reset.h"
#include "devices/input/host_input_sink.h"
#include "devices/input/host_ui_capture.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/input/input_step.h"
#include "frontend/frame_loop/input/mod_digital_pad.h"
#include "frontend/game_run/host_input_start.h"
#include "frontend/menu_host/menu_host.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "frontend/startup/shutdown.h"
#include "gpu/opengl/presenting/host_overlay_draw.h"
#include "state/netplay.h"
#include "state/selfcheck.h"
#include "support/scratch_dir.h"

namespace host_services_wiring_test {

namespace {

class HostServicesWiring : public testing::Test {
protected:
    // Start-up reads input.ini and config.ini from the data folder: an empty one of the test's own.
    void SetUp() override {
        saved_data_dir_ = psx_data_dir();
        psx_set_data_dir(data_.path());
        reset();
    }
    void TearDown() override {
        reset();
        psx_set_data_dir(saved_data_dir_);
    }
    static void reset() {
        psx_host_set_ui_capture(0);
        mod_digital_pad_set_settings_applied(false);
        psx_host_set_input_sink(nullptr, nullptr);
        psx_host_overlay_set_draw_cb(nullptr, nullptr);
        host_input_reset();
        frame_input_reset();
        frame_loop_set_services(nullptr);
    }
    testsupport::ScratchDir data_{"host_services_wiring"};
    std::filesystem::path saved_data_dir_;
};

TEST_F(HostServicesWiring, UiCaptureTakesHostInputAway) {
    StartupState state;
    start_host_input(state);
    const InputHostHooks& hooks = input_host_hooks();
    ASSERT_NE(hooks.guncon_blocked, nullptr);
    EXPECT_EQ(local_mouse_live(-1), 1);
    EXPECT_EQ(hooks.guncon_blocked(), 0);
    psx_host_set_ui_capture(1);
    EXPECT_EQ(local_mouse_live(-1), 0) << "host input is not live while the UI captures it";
    EXPECT_EQ(hooks.guncon_blocked(), 1) << "the GunCon sends its neutral state";
    psx_host_set_ui_capture(0);
    EXPECT_EQ(local_mouse_live(-1), 1);
}

// The title's [controller] lock_mode keeps the player from switching the pad mode, in a window and
// headless alike.
TEST_F(HostServicesWiring, TheTitlesPadModeLockReachesHostInput) {
    const GameRunValues saved = game_run_values();
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        StartupState state;
        state.options.headless = headless;
        game_run_values().lock_mode = false;
        start_host_input(state);
        ASSERT_NE(input_host_hooks().pad_mode_locked, nullptr);
        EXPECT_EQ(input_host_hooks().pad_mode_locked(), 0);
        game_run_values().lock_mode = true;
        EXPECT_EQ(input_host_hooks().pad_mode_locked(), 1);
        EXPECT_EQ(live_pad_mode(0), 0) << "no live mode switch while the title locks it";
    }
    game_run_values() = saved;
}

// The GunCon maps the pointer into the picture at the aspect the presentation shows.
TEST_F(HostServicesWiring, TheDisplayAspectReachesHostInput) {
    const GameRunValues saved_values = game_run_values();
    const PresentationState saved_presentation = presentation_state();
    StartupState state;
    start_host_input(state);
    ASSERT_NE(input_host_hooks().display_aspect, nullptr);
    int a = 0, b = 0;
    input_host_hooks().display_aspect(&a, &b);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 3);
    testing::internal::CaptureStdout();
    ASSERT_EQ(psx_mod_set_fixed_display_aspect(16, 9), 1);
    testing::internal::GetCapturedStdout();
    input_host_hooks().display_aspect(&a, &b);
    frame_adaptive_aspect_reset();
    game_run_values() = saved_values;
    presentation_state() = saved_presentation;
    EXPECT_EQ(a, 16);
    EXPECT_EQ(b, 9);
}

// A netplay match keeps the pads as agreed: no live pad-mode switch, in a window and headless.
TEST_F(HostServicesWiring, ANetplayMatchReachesHostInput) {
    const GameRunValues saved = game_run_values();
    game_run_values().lock_mode = false;
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        StartupState state;
        state.options.headless = headless;
        start_host_input(state);
        ASSERT_NE(input_host_hooks().netplay_active, nullptr);
        const int offline = live_pad_mode(0);
        psx_netplay_set_active_for_test(1);
        EXPECT_EQ(input_host_hooks().netplay_active(), 1);
        EXPECT_EQ(live_pad_mode(0), 0) << "offline: " << offline;
        psx_netplay_set_active_for_test(0);
        EXPECT_EQ(live_pad_mode(0), offline);
    }
    game_run_values() = saved;
}

int any_pad(DEZEvuControllerState*) { return 1; }

// The swap hotkey and the menu's "Controller 1 port" row keep controller 1 in port 1 while the
// self-check locks input or a mod drives player 1's pad.
TEST_F(HostServicesWiring, TheInputSetupRefusesThePortSwap) {
    StartupState state;
    state.options.headless = true;
    start_host_input(state);
    FrameLoopServices services{};
    host_input_fill_services(&services);
    frame_loop_set_services(&services);
    ASSERT_NE(services.port_swap_refused, nullptr);
    const struct {
        const char* setup;
        void (*enter)();
        void (*leave)();
        bool refused;
    } cases[] = {
        {"plain pads", [] {}, [] {}, false},
        {"self-check lock", [] { psx_selfcheck_set_state_for_test(3); }, psx_selfcheck_reset_for_test, true},
        {"mod controller source", [] { psx_mod_set_controller_source(0, any_pad); }, mod_controller_source_reset, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        c.enter();
        EXPECT_EQ(services.port_swap_refused(), c.refused ? 1 : 0);
        EXPECT_EQ(menu_host_table()->session_enabled(3), c.refused ? 0 : 1) << "the menu's port row";
        controller_port_swap_toggle();
        EXPECT_EQ(controller_ports_swapped(), c.refused ? 0 : 1) << "the swap hotkey";
        c.leave();
        event_pump_reset();
        sio_set_pads_swapped(0);
    }
}

int consume_all(const SDL_Event*, void*) { return 1; }
void draw_nothing(int32_t, int32_t, void*) {}

TEST_F(HostServicesWiring, TeardownDropsTheSessionsOverlayServices) {
    psx_host_overlay_set_draw_cb(draw_nothing, nullptr);
    psx_host_set_input_sink(consume_all, nullptr);
    psx_host_set_ui_capture(1);
    SDL_Event event{};
    ASSERT_EQ(psx_host_input_sink_dispatch(&event), 1);
    teardown_game_session_keep_lobby();
    EXPECT_FALSE(psx_host_overlay_has_draw());
    EXPECT_EQ(psx_host_input_sink_dispatch(&event), 0);
    EXPECT_EQ(psx_host_ui_capture_active(), 0);
}

}  // namespace

}  // namespace host_services_wiring_test
