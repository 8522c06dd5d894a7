// Local pad capture: the console pad of one slot from the player's gamepad and keyboard bindings.
#pragma once

#include <cstdint>

#include "devices/input/pads/controller_policy.h"

// A slot's pad for one frame: buttons (active low), left X, left Y, right X, right Y (neGcon:
// twist, L, I, II), type (0 digital, 1 analog, 2 JogCon, 3 neGcon), present.
struct PsxNetPad {
    uint16_t buttons;
    uint8_t sticks[4];
    uint8_t type;
    uint8_t present;
};
static_assert(sizeof(PsxNetPad) == 8, "PsxNetPad is 8 bytes");

// The host sources of `slot`: own device, keyboard (slot 0: not while the desktop echo guard holds),
// any controller (slot 0 only).
PadSources capture_pad_sources(int slot);
// Captures `slot`'s pad; 1 when the slot has a local source, 0 otherwise (the pad left released).
// `neutral` keeps every button released and the sticks centred; `force_sticks` reads the sticks in
// every mode.
int capture_pad_slot_view(int slot, PsxNetPad* pad, bool neutral, bool force_sticks);
// A trigger axis (0..32767) as a byte: 0 below 1, 255 from 32767, else rounded.
uint8_t trigger_byte(int value);
// The desktop echo guard: 1 while player 1's Steam-managed controller is in use.
extern "C" int steam_desktop_echo_guard(void);
// Tests reset the guard through it (host_input_reset).
void steam_desktop_echo_reset(void);
