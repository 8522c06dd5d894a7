// Start-up and shutdown of the host audio path: the trace, SDL's audio, the stream, the
// resampling ring and the hooks that connect them to the SPU and the machine core.
#pragma once

extern "C" {

// Opens host audio with the run's target fill; without a usable device the game runs silent
// (audio_stream_device stays 0). Installs the mid-frame pump and the SPU's output gate and,
// unless output is suppressed, pumps once.
void host_audio_start(double target_ms);
// Headless: the trace, the mid-frame pump and the SPU's output gate without an audio device;
// unless output is suppressed, pumps once.
void host_audio_start_headless(void);
// Clears and closes the stream, then frees the ring; the pull callback no longer runs after it.
void host_audio_shutdown(void);

}  // extern "C"
