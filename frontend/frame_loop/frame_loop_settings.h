// Settings of the running frame loop that a replay or a debug command changes while the run goes on.
#pragma once

extern "C" {

// Load acceleration wanted (turbo loads), 0 or 1.
void frame_loop_set_turbo_loads(int on);
// The turbo-load wall: the load speed multiplier that divides the pacing period while loads are
// accelerated (1 or less paces at real speed). Stored as given.
void frame_loop_set_turbo_load_wall(int multiplier);
// Discard sound while loads are accelerated, 0 or 1.
void frame_loop_set_turbo_audio_sink(int on);
// The automatic movie skip, 0 or 1.
void frame_loop_set_auto_skip_fmv(int on);

}  // extern "C"
