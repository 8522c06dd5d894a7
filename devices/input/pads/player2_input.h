// Player 2's host device: its keyboard bindings or its own gamepad drive the digital pad of port 2.
#pragma once

extern "C" {

// Sets player 2's device from its name: "none", "keyboard", "gamepad" (any free one) or a GUID.
void set_player2_device(const char* name);
// Connects port 2's pad when player 2 has a device and opens its gamepad.
void refresh_player2_device(void);
// Player 2's buttons into port 2 for this frame; nothing when player 2 has no device. A gamepad
// that is missing is looked for again once a second.
void sample_player2_into_sio(void);

}  // extern "C"
