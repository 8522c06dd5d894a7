// Player devices: which host device drives each player's pad, the player's open gamepad and the
// device profile pushed to the serial port.
#pragma once

#include <cstdint>

#include "devices/input/pads/gamepad_map.h"
#include "devices/input/pads/jogcon_haptics.h"
#include "platform/sdl/sdl3.h"

constexpr int kInputPlayers = 5;

// Device kinds and pad modes.
enum : int32_t { PLAYER_DEVICE_NONE = 0, PLAYER_DEVICE_KEYBOARD = 1, PLAYER_DEVICE_GAMEPAD = 2,
                 PLAYER_DEVICE_MOUSE = 3, PLAYER_DEVICE_GUNCON = 4 };
enum : int32_t { PAD_MODE_ANALOG = 1, PAD_MODE_DIGITAL = 2, PAD_MODE_NEGCON = 3 };

struct PlayerInput {
    int32_t device = PLAYER_DEVICE_NONE;
    char guid[40] = {};   // SDL GUID text of the wanted or open gamepad; empty: any
    int32_t pad_mode = PAD_MODE_ANALOG;
    int32_t deadzone = 0; // 0 or less: the shared default
    SDL_Gamepad* gamepad = nullptr;
    int32_t instance = -1;
    int32_t last_instance = -1;
    uint8_t rumble_small = 0;
    uint8_t rumble_large = 0;
    bool rumble_valid = false;
    bool rumble_refused_logged = false;
    bool is_wheel = false;
    bool seat_adopted = false;
    JogconFfbState ffb;
};

// The records by player; the runtime drives player 1's (index 0).
PlayerInput* input_players(void);
// The mapping of a player: its GUID's [mapping.<guid>] entry, else the default mapping.
const PsxButtonMapping& controller_map_for(const PlayerInput& player);
// The player's dead zone, or the shared default when it is 0 or less.
int player_deadzone(const PlayerInput& player);

extern "C" {
// Sets player 1's device from its name ("keyboard", "gamepad", a GUID ...) and its pad mode.
void set_player_device(const char* name, int pad_mode);
// The same for `player` (0-based).
void set_player_device_of(int player, const char* name, int pad_mode);
// Opens a gamepad for player 1 when its device is a gamepad and none is open.
void open_player(void);
// The same for `player`; a gamepad another player holds is never taken.
void open_player_of(int player);
// Releases player 1's gamepad, its motors and its force feedback.
void close_player(void);
void close_player_of(int player);
// Re-evaluates player 1's gamepad (seat adoption included) and re-asserts the serial-port pad.
void refresh_player_devices(void);
int psx_controller_name_is_wheel(const char* name);
// 1 when the pad may switch between analog and digital by itself.
int live_pad_mode(int player);
// Pushes the device profile of `player` to the serial port; returns the pad mode to present.
int assert_sio_pad_profile(int player, int connected);
}

// Every player record closed and back to its start values, and no previous profile (tests).
void input_players_reset(void);
