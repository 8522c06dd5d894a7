// The host's keys and gamepad buttons as SDL's event queue carries them: every key and gamepad
// button event is watched as it is queued, the window system's and one the debug server pushes
// alike, so pushed input reaches the pads through the path real input takes.
#pragma once

#include <cstdint>

#include "platform/sdl/sdl3.h"

// Watches SDL's queue from now on (again after SDL was shut down and started) with every key and
// button up.
void host_input_state_start(void);
// Back to the start state (tests): not watching, and what the queue carried is forgotten.
void host_input_state_reset(void);
// SDL_NUM_SCANCODES entries, non-zero for a key held: in SDL's own state, pressed by a queued
// event and not released since, or pressed since an earlier turn and not yet shown held for a whole
// turn (see host_keyboard_next_turn and host_keyboard_next_frame). Valid until the next call.
const uint8_t* host_keyboard_state(void);
// Ends a turn of the loop that reads the keys (a frame, a host menu's round), once it has drained
// SDL's queue: every key pressed since the last turn reads as held for the whole next turn, even
// when its release was queued too, and a second press queued within one turn follows after a turn
// up. A tap shorter than a frame thus reaches the pads and menus, which read the keys once a turn.
void host_keyboard_next_turn(void);
// Ends a frame of the game the same way, except that each change of what a key shows (a tap shown
// held, its release, the next queued press) stays until the game has read a pad since, for at most
// eight frames: a game that reads its pad every second frame still sees a tap between two reads,
// and a second tap after a release it has seen.
void host_keyboard_next_frame(void);
// The button held on that gamepad: in SDL's own state or pressed by a queued event.
bool host_gamepad_button(SDL_Gamepad* gamepad, SDL_GamepadButton button);
