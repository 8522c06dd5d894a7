// Player 2's host device driving port 2.
#include "devices/input/pads/player2_input.h"

#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"

namespace {

constexpr int kPlayer = 1;
constexpr int kRetryFrames = 60;
int s_frames_since_look = 0;

PlayerInput& player2() { return input_players()[kPlayer]; }

uint16_t buttons_of(const PlayerInput& p) {
    if (savestate_input_guard_active()) return 0xFFFF;
    if (p.device == PLAYER_DEVICE_KEYBOARD) return pad_from_keyboard(kPlayer + 1);
    if (p.device == PLAYER_DEVICE_GAMEPAD) {
        return controller_pad_buttons(controller_map_for(p), p.gamepad, false, player_deadzone(p), 0);
    }
    return 0xFFFF;
}

}  // namespace

extern "C" void set_player2_device(const char* name) {
    close_player_of(kPlayer);
    // Port 2's pad is the digital pad; a mouse or GunCon seat is player 1's alone.
    set_player_device_of(kPlayer, name, PAD_MODE_DIGITAL);
    PlayerInput& p = player2();
    if (p.device == PLAYER_DEVICE_MOUSE || p.device == PLAYER_DEVICE_GUNCON) p.device = PLAYER_DEVICE_NONE;
    s_frames_since_look = 0;
}

extern "C" void refresh_player2_device(void) {
    PlayerInput& p = player2();
    if (p.gamepad != nullptr && !SDL_GamepadConnected(p.gamepad)) close_player_of(kPlayer);
    if (p.device == PLAYER_DEVICE_NONE) return;
    open_player_of(kPlayer);
    if (!sio_get_pad_connected(kPlayer)) {
        sio_set_pad_connected(kPlayer, 1);
        sio_set_pad_analog(kPlayer, 0, 0x80, 0x80, 0x80, 0x80);
    }
}

extern "C" void sample_player2_into_sio(void) {
    PlayerInput& p = player2();
    if (p.device == PLAYER_DEVICE_NONE) return;
    if (p.device == PLAYER_DEVICE_GAMEPAD && (p.gamepad == nullptr || !SDL_GamepadConnected(p.gamepad)) &&
        ++s_frames_since_look >= kRetryFrames) {
        s_frames_since_look = 0;
        refresh_player2_device();
    }
    sio_set_pad_state_slot(kPlayer, buttons_of(p));
}
