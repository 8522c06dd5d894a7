// Pad conversions: a gamepad's PS1 button word through a mapping, stick bytes with a radial dead
// zone, the keyboard pad word, and the guard that keeps the pad neutral after a savestate load.
#pragma once

#include <cstdint>

#include "devices/input/pads/gamepad_map.h"
#include "devices/input/pads/player_devices.h"
#include "platform/sdl/sdl3.h"

// The active-low button word of `gamepad` seen through `map`; 0xFFFF without a gamepad. In analog
// mode stick-axis sources press nothing; in digital mode pressed slots also press their d-pad bits.
// Button sources whose index has its bit set in `ignored_buttons` are skipped.
uint16_t controller_pad_buttons(const PsxButtonMapping& map, SDL_Gamepad* gamepad, bool analog, int deadzone,
                                uint32_t ignored_buttons);

extern "C" {
// Stick bytes (0 left/up .. 0xFF right/down, 0x80 centre) of an SDL stick position; the length is
// remapped from the dead zone's edge (to `anti_deadzone`) to full scale, the direction kept.
void psx_stick_to_dualshock(int x, int y, int deadzone, int anti_deadzone, uint8_t* out_x, uint8_t* out_y);
uint8_t psx_stick_axis_to_byte(int value, int deadzone, int anti_deadzone);
// Player `player` (1..5)'s keyboard word while the game window has focus (or there is none).
uint16_t pad_from_keyboard(int player);
// 1 while the pad must stay neutral after a savestate load.
int savestate_input_guard_active(void);
// The guard's millisecond clock (SDL milliseconds); every arming reads its time here.
uint32_t savestate_input_guard_now(void);
// Tests: a scripted clock in place of SDL's; null restores it.
void savestate_input_guard_set_tick_source(uint32_t (*tick)(void));
}

// Arms the guard at `now_ms` (of savestate_input_guard_now): at least 90 ms, at most 700 ms while
// load keys or buttons are held.
void savestate_input_guard_arm(uint32_t now_ms);
// The four stick bytes (left X, Y, right X, Y) of a player: real axes when a stick's four slots are
// exactly the two halves of its axes, else composed from the slots' sources; keyboard players from
// their stick bindings. With `x_alone`, a real left stick's X byte comes from its X axis alone (the
// neGcon's twist), not shrunk by the radial dead zone of both axes.
void pad_sticks_for(const PlayerInput& player, int player_number, int anti_deadzone, uint8_t out[4],
                    bool x_alone = false);
// The anti-deadzone handed to the stick conversion (0..32767, 0 at start).
int input_anti_deadzone(void);
void input_set_anti_deadzone(int value);
// True when there is no game window or it has input focus.
bool input_window_focused(void);
// Guard and anti-deadzone back to their start values (tests).
void pad_convert_reset(void);
