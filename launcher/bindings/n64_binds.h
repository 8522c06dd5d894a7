// N64 binding store: the runner's input.cfg, two bindings of each of 18 N64 inputs for the keyboard
// and for the controller shared by all gamepads; and the SNES side's conversions of gamepad tokens
// and card order.
#pragma once

#include <cstdint>

extern "C" {

// Devices 0 keyboard ("kb"), 1 controller ("pad"); inputs A, B, Z, START, DPAD_UP, DPAD_DOWN,
// DPAD_LEFT, DPAD_RIGHT, L, R, C_UP, C_DOWN, C_LEFT, C_RIGHT, STICK_UP, STICK_DOWN, STICK_LEFT,
// STICK_RIGHT (0..17); bindings 0 and 1. Kinds: 0 none (value -1), 1 key (SDL scancode), 2 gamepad
// button, 3 axis+, 4 axis-, 5 joystick button, 6 joystick axis+, 7 joystick axis-. A null or empty
// path means "input.cfg". Changes rewrite the file through the atomic write and answer 1 when it was
// written, 0 when the arguments are refused or the old file stays (the change stays in memory).

void vui_n64_binds_init(const char* path);
void vui_n64_binds_get(const char* path, int device, int input, int index, uint32_t* kind, int32_t* value);
int vui_n64_binds_set(const char* path, int device, int input, int index, uint32_t kind, int32_t value);
int vui_n64_binds_reset_device(const char* path, int device);
// The text shown for a binding; the length formatting produced.
int vui_n64_binds_label(uint32_t kind, int32_t value, char* buffer, int size);

// The SDL gamepad name of an old SNES gamepad token (letter case ignored), or null.
const char* vui_snes_pad_binds_legacy_token(const char* token);
// The SNES store slot of a button's place on the controller card (0..11), -1 otherwise.
int vui_snes_pad_binds_index_from_ui(int index);

}  // extern "C"
