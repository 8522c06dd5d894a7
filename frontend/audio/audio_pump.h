// Host audio pump: moves the SPU's rendered frames to the host stream once per vertical blank
// and at the mid-frame hook, through the resampling ring (default) or straight into the stream
// (legacy mode), with the unmute fade-in and the host volume.
#pragma once

#include <cstdint>

#include "devices/audio/resample_ring.h"

extern "C" {

enum { AUDIO_PUMP_FRAMES = 2048, AUDIO_UNMUTE_FADE_FRAMES = 1764, AUDIO_LEGACY_QUEUE_LIMIT = 35281 };

// Host audio state, on the emulation thread. The frame loop writes the mode, the fade, the flush
// request and the resync flag.
extern uint32_t audio_stream_device;  // 0: no host audio
extern RabRing audio_ring;
extern int host_audio_mode;  // 0 play, 1 suppressed, 2 sink
extern int unmute_fade_frames;
extern int audio_flush_pending;
extern int g_audio_unmute_resync;
extern uint64_t legacy_underruns;
extern uint64_t ring_underruns_seen;
extern uint64_t stream_clears;
extern uint64_t device_closes;
extern uint64_t bridge_initializations;
extern uint64_t g_turbo_audio_sink_frames;
extern int g_audio_host_rate;

// Whether the pull callback may read `audio_ring`.
int audio_ring_ready(void);
void audio_ring_set_ready(int ready);

// 1 when PSXZORV_AUDIO_LEGACY is set, non-empty and not starting with "0"; read once.
int audio_legacy_mode(void);

// Ring mode's pull callback, on SDL's audio thread under the stream's lock.
void sdl_drc_callback(void* userdata, uint8_t* buffer, int bytes);
// Moves SPU output to the host; `sink` discards it.
void sdl_audio_pump(int sink);
// The machine core's mid-frame hook: nothing while suppressed, else a pump (sinking in mode 2).
void sdl_audio_pump_midframe(void);
// The SPU's output gate: 1 while netplay or the self-check re-simulates or output is suppressed.
int spu_output_suppressed(void);

// Process-start state: no stream, no ring, counters 0, the legacy flag unread.
void host_audio_reset_for_test(void);

}  // extern "C"
