// Host input for the run: the hooks host input reaches the front end through, the player's
// devices and bindings at start, and the frame loop's pad services.
#include "frontend/game_run/host_input_start.h"

#include <string>

#include "config/folders.h"
#include "config/settings/player_settings_apply.h"
#include "devices/input/host_input_state.h"
#include "devices/input/host_ui_capture.h"
#include "devices/input/input_config.h"
#include "devices/input/input_host_hooks.h"
#include "frontend/game_run/state_services/selfcheck_start.h"
#include "devices/input/pads/pad_sampling.h"
#include "devices/input/pads/player2_input.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "frontend/frame_loop/presenting/adaptive_aspect.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/frame_loop/input/input_step.h"
#include "frontend/frame_loop/input/mod_digital_pad.h"
#include "frontend/game_run/state_services/input_route_start.h"
#include "frontend/game_run/state_services/replay_run.h"
#include "frontend/startup/config_steps/frontend_defaults.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "state/netplay.h"
#include "state/start_diagnostics.h"

namespace {

std::string s_user_dir;

constexpr const char* kFfbInvertSetting = "controller.experimental_jogcon_force_feedback_invert";

// The player's switch wins; without one the title's default holds. The invert flag likewise.
void start_jogcon_force_feedback(const StartupState& state) {
    const PSXZorvV4::UserSettings& s = state.settings;
    const bool title_on = state.config && state.config->runtime.experimental_jogcon_force_feedback;
    const bool title_invert = state.config && state.config->runtime.experimental_jogcon_force_feedback_invert;
    psx_jogcon_ffb_set_player_enabled(s.has_jogcon_force_feedback ? s.jogcon_force_feedback : title_on);
    const bool player_invert = s.player_setting_values.count(kFfbInvertSetting) != 0;
    frame_set_jogcon_ffb_invert(player_invert ? player_settings_run_values().jogcon_force_feedback_invert
                                              : title_invert);
}

// Player 1's dead zone when set, else the global one, else 3277; at most 32767.
int run_deadzone(const StartupState& state) {
    const PSXZorvV4::UserSettings& s = state.settings;
    const int player = s.has_pad_deadzone[0] ? s.pad_deadzone[0] : -1;
    const bool title_global = state.config && state.config->runtime.deadzone_set;
    const int global = s.has_deadzone ? s.deadzone : title_global ? int(state.config->runtime.deadzone) : -1;
    const int deadzone = player >= 0 ? player : global >= 0 ? global : 3277;
    return deadzone > 32767 ? 32767 : deadzone;
}

}  // namespace

void start_host_input(const StartupState& state) {
    start_jogcon_force_feedback(state);
    InputHostHooks hooks{};
    input_route_fill_host_hooks(&hooks);
    replay_fill_host_hooks(&hooks);
    // Headless runs sample the self-check's mash and note their pads for it too.
    selfcheck_fill_input_hooks(&hooks);
    hooks.pad_mode_locked = [] { return game_run_values().lock_mode ? 1 : 0; };
    hooks.netplay_active = psx_netplay_active;
    if (state.options.headless) {
        input_set_host_hooks(&hooks);
        return;
    }
    // Keys and buttons the pads read come from SDL's queue, so pushed debug input reaches them too.
    host_input_state_start();
    s_user_dir = psx_data_dir().string();
    hooks.user_dir = [] { return s_user_dir.c_str(); };
    hooks.game_window = [] { return frame_window_get(); };
    hooks.host_keymap_load = host_keymap_load;
    hooks.osd_notice = host_osd_push;
    hooks.port_swap_setting = controller_ports_swapped;
    hooks.controller_mode_override = mod_controller_mode_override;
    hooks.mouse_captured = [] {
        mouse_capture_sync();
        return SDL_GetRelativeMouseMode() ? 1 : 0;
    };
    hooks.guncon_blocked = [] {
        const FrameLoopServices* f = frame_services();
        const bool rewind = f && f->rewind_is_open && f->rewind_is_open();
        return savestate_menu_is_open() || psx_host_ui_capture_active() || rewind ? 1 : 0;
    };
    hooks.mouse_sensitivity = [] { return player_settings_run_values().mouse_sensitivity; };
    hooks.display_aspect = frame_display_aspect;
    hooks.start_consumer_enabled = psx_start_consumer_enabled;
    hooks.start_consumer_offline_frame = psx_start_consumer_offline_frame;
    hooks.start_consumer_note = psx_start_consumer_note;
    hooks.start_bisect_enabled = psx_start_bisect_enabled;
    hooks.start_bisect_log = psx_start_bisect_log;
    hooks.direct_shortcut = frame_hotkey_direct;
    hooks.suppressed_gamepad_buttons = frame_hotkey_hidden_mask;
    input_set_host_hooks(&hooks);
    const char* argv0 = state.argc > 0 ? state.argv[0] : nullptr;
    // Player 1's device and pad mode from game.toml and settings.toml (a keyboard seat adopts a
    // plugged gamepad).
    set_player_device(game_run_values().player_device.c_str(), game_run_values().pad_mode);
    set_player2_device(game_run_values().player2_device.c_str());
    load_input_config(argv0);
    const int deadzone = run_deadzone(state);
    input_players()[0].deadzone = deadzone;
    input_set_default_deadzone(deadzone);
    refresh_player_devices();
    refresh_player2_device();
    mod_digital_pad_set_settings_applied(true);
    load_host_keymap(argv0);
}

void host_input_fill_services(FrameLoopServices* s) {
    s->sample_pad = sample_pad_into_sio;
    s->sample_headless_pad = sample_headless_pad_into_sio;
    s->apply_input_override_port = apply_input_override_port;
    s->env_pad_hold_apply = env_pad_hold_apply;
    s->refresh_player_devices = refresh_player_devices;
    s->player_device_kind = [] { return int(input_players()[0].device); };
    s->player_gamepad = [] { return input_players()[0].gamepad; };
    s->player_gamepad_instance = [] { return int(input_players()[0].instance); };
    s->close_player = close_player;
    s->pad_rumble = [](uint32_t* small, uint32_t* large) {
        uint8_t s8 = 0, l8 = 0;
        sio_get_pad_rumble(0, &s8, &l8);
        *small = s8;
        *large = l8;
    };
    s->set_pad1_buttons = [](int buttons) { sio_set_pad_state_slot(0, uint16_t(buttons)); };
    s->live_pad_mode = live_pad_mode;
    s->pad_connected = sio_get_pad_connected;
    s->pad_analog = sio_get_pad_analog;
    s->toggle_pad_mode = sio_toggle_pad_mode;
    s->set_pads_swapped = sio_set_pads_swapped;
    s->port_swap_refused = pad_port_swap_refused;
}
