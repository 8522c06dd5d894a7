// Any-controller input: with PSX_DEV_INPUT on, every connected gamepad drives player 1 as well.
#pragma once

#include <cstdint>

#include "platform/sdl/sdl3.h"

extern "C" {
// 1 when PSX_DEV_INPUT (trimmed, any letter case) is "1", "true", "yes" or "on"; read once.
int dev_any_input_enabled(void);
// Every connected gamepad whose left or right stick pair is off centre replaces that pair of the
// four stick bytes (left X, Y, right X, Y).
void dev_any_controller_sticks(uint8_t sticks[4]);
// The local player's four stick bytes for mods (player must be 0): centred first; 1 when they come
// from player 1's keyboard or open gamepad, or, with PSX_DEV_INPUT on, from the keyboard's stick
// keys and any gamepad; 0 during netplay or without a device.
int psx_mod_read_local_pad_sticks(int player, uint8_t out[4]);
}

// Calls `visit` for every SDL joystick that is a gamepad, opening those not open yet; the joystick
// list is fetched afresh for each index. Stops early when `visit` returns true; returns whether it did.
bool any_controller_walk(bool (*visit)(SDL_Gamepad* gamepad, void* user), void* user);
// The AND of every gamepad's button word through its GUID's mapping with the shared default dead
// zone; `analog` as for the player's own pad (off: stick sources also press the d-pad).
uint16_t any_controller_buttons(bool analog);
// Some gamepad's left stick lies beyond the shared default dead zone.
bool any_controller_stick_active(void);
// Some gamepad has a mapped d-pad source active (its GUID's mapping, the shared default dead zone).
bool any_controller_dpad_active(void);
// Forgets the cached environment switch (tests).
void dev_any_input_reset(void);
