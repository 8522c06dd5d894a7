// Frame-loop input and rumble steps: the console pads of this vblank and the host gamepad's motors.
#pragma once

#include <cstdint>

extern "C" {

// Samples the host pads into the serial-port model with the vblank's input word, applies the
// port-2 override (-1 when none) and the fixed pad holds. A mod controller source is asked afresh.
void frame_input_step(int input_word, int port2_word);
// The input word of the last input step: -1 when no override drove port 1 (read by a mod's
// digital-pad read).
int frame_input_override_word(void);
// The local mouse's begin of this vblank: live unless player 1 is the mouse or host input is held.
void frame_local_mouse_begin(int input_word);
// A mod's host-rumble request for player 0 (other players: 0): `on` runs the small motor fully, the
// large one gets at least `strength` (limited to 255) for the next 7 rumble vblanks. Ignored (1)
// during netplay or its resimulation.
int psx_mod_set_host_rumble(int player, int on, uint32_t strength);
// Passes port 1's motors to player 1's gamepad.
void frame_rumble_step(void);
// Run start: no mod rumble request.
void frame_rumble_request_reset(void);
// Whether host input is live this vblank (input_word >= 0: an override): none of the eleven
// conditions of the pad-extension chain's liveness record holds.
int local_mouse_live(int input_word);
// Plays port 1's JogCon motor command on player 1's wheel while force feedback is on; with trace,
// prints each change of the command.
void frame_jogcon_step(int trace);
// The player's JogCon force-feedback switch (off at start); turning it off stops a running effect.
void psx_jogcon_ffb_set_player_enabled(int enabled);
// The player's JogCon force-feedback switch (0/1), exported for mods to read.
int psx_jogcon_ffb_player_enabled(void);
// The player's steering-invert setting for force feedback (off at start).
void frame_set_jogcon_ffb_invert(int invert);
// The JogCon force-feedback state back to its start; the input step's reset runs it.
void frame_jogcon_reset(void);
// Back to the start state; tests reset the input step through it.
void frame_input_reset(void);

}  // extern "C"
