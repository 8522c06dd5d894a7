// Frame-loop input and rumble steps: the console pads of this vblank and the host gamepad's motors.
#pragma once

extern "C" {

// Samples the host pads into the serial-port model with the vblank's input word, applies the
// port-2 override (-1 when none) and the fixed pad holds.
void frame_input_step(int input_word, int port2_word);
// Passes port 1's motors to player 1's gamepad.
void frame_rumble_step(void);
// Back to the start state (tests).
void frame_input_reset(void);

}  // extern "C"
