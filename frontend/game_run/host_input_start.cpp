// Host input for the run: the hooks host input reaches the front end through, the player's
// devices and bindings at start, and the frame loop's pad services.
#include "frontend/game_run/host_input_start.h"

#include <string>

#include "config/folders.h"
#include "devices/input/input_config.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/pad_sampling.h"
#include "devices/input/player_devices.h"
#include "devices/sio/sio.h"
#include "frontend/frame_loop/frame_window.h"
#include "frontend/frame_loop/host_keymap.h"

namespace {

std::string s_user_dir;

}  // namespace

void start_host_input(const StartupState& state) {
    if (state.options.headless) return;
    s_user_dir = psx_data_dir().string();
    InputHostHooks hooks{};
    hooks.user_dir = [] { return s_user_dir.c_str(); };
    hooks.game_window = [] { return frame_window_get(); };
    hooks.host_keymap_load = host_keymap_load;
    input_set_host_hooks(&hooks);
    const char* argv0 = state.argc > 0 ? state.argv[0] : nullptr;
    // No player settings exist yet: player 1 is a keyboard seat, which adopts a plugged gamepad.
    set_player_device("keyboard", PAD_MODE_ANALOG);
    load_input_config(argv0);
    refresh_player_devices();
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
}
