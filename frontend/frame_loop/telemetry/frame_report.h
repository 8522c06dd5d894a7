// Frame report line (PSX_FRAME_REPORT_MS) and the FPS readout (window title, status line, [FPS] line).
#pragma once

#include <cstdint>

extern "C" {

// Once per vblank with the frame count and the pacing-wait ticks so far.
void frame_report_tick(uint64_t frames, uint64_t pacing_wait_ticks);
void fps_telemetry_tick(uint64_t frames);
// With audio-sync diagnostics on and a ring-mode stream open: the audio-buffer line on standard
// error, at most once a second.
void audio_buffer_line_tick(void);
// Clears the FPS counters so that paused time is not counted.
void fps_telemetry_clear(void);
// Back to the start state (tests).
void frame_report_reset(void);

}  // extern "C"
