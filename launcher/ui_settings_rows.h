// Settings row widgets: the audio-buffer slider shared by the audio settings and the mod options.
#pragma once

#include <cstddef>
#include <cstdint>

// The slider over 20..180 ms in 5 ms steps with its "Reset to Defaults" button (70 ms); true when
// the value was moved or reset this frame, with the new value written.
bool draw_audio_buffer_slider(const char* id, int32_t* value_ms);
// The slider's position (0..32) and its text ("%d ms - %s" with the state word) for a value.
int audio_buffer_position(int32_t value_ms);
void audio_buffer_text(int32_t value_ms, char* out, size_t size);
