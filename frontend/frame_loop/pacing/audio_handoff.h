// The frame loop's audio hand-off: the movie-skip mute with its fade-out, the unmute, the turbo
// sink and the pump of this vblank.
#pragma once

extern "C" {

// Runs once per vblank after the movie skip and fast-forward state are known.
void frame_audio_handoff(int movie_skip, int sink_wanted);
int frame_turbo_sink_active(void);
// Back to the start state (tests).
void frame_audio_handoff_reset(void);

}  // extern "C"
