// Load acceleration, fast-forward and the audio hand-off of the frame loop.
#pragma once

extern "C" {

// Steps 18 to 21: load acceleration of this vblank, fast-forward state and the audio pump.
void frame_speed_step(void);
// Step 25: fast-forward and load-acceleration pacing; 1 when this vblank is skipped. *paced is
// set when a shorter wait replaced the normal pacing.
int frame_speed_skip(int* paced);
int frame_fast_forward_active(void);
// Non-zero while manual fast-forward (the key, its toggle lock) is engaged.
int psx_presentation_fast_forward(void);
// 1 while the fast-forward key is held: the keyboard action (window focused, not a desktop echo)
// or player 1's gamepad hot key.
int frame_fast_forward_key_held(void);
int frame_load_acceleration_engaged(void);
unsigned long long frame_turbo_frames(void);
// Back to the start state (tests).
void frame_speed_reset(void);

}  // extern "C"
