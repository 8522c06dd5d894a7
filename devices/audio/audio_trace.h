// Audio trace: four PCM taps along the audio path and a ring of audio events, always on.
#pragma once

#include <cstdint>

extern "C" {

enum {
    AUDIO_TAP_SPU_OUT = 0,
    AUDIO_TAP_CD_IN = 1,
    AUDIO_TAP_HOST = 2,
    AUDIO_TAP_VOICE_SUM = 3,
    AUDIO_TRACE_TAPS = 4,
    AUDIO_TRACE_RING_EVENTS = 524288,
};

enum {
    AUDIO_EVENT_REG = 1,
    AUDIO_EVENT_RENDER = 2,
    AUDIO_EVENT_SKIP = 3,
    AUDIO_EVENT_UNDERRUN = 4,
    AUDIO_EVENT_MUTE = 5,
    AUDIO_EVENT_UNMUTE = 6,
    AUDIO_EVENT_CD_PUSH = 7,
    AUDIO_EVENT_DMA = 8,
    AUDIO_EVENT_XA_ZERO = 9,
    AUDIO_EVENT_SINK_DROP = 10,
    AUDIO_EVENT_DMA_FROM_SPU = 11,
};

struct AudioTraceEvent {
    uint64_t seq;  // the event total when recorded
    uint64_t smp;  // tap 0's frame total when recorded
    uint32_t frame;
    uint16_t kind;
    uint16_t zero;
    uint32_t a;
    uint32_t b;
};
static_assert(sizeof(AudioTraceEvent) == 32, "AudioTraceEvent is 32 bytes");

struct AudioTraceStats {
    uint64_t frames[4];
    uint64_t nonzero[4];
    uint64_t audible[4];
    int32_t peak[4];
    uint64_t pump_calls;
    uint64_t pump_skips;
    uint64_t underruns;
    uint32_t queue_hiwater;
    uint32_t queue_lowater;  // 0 while none was seen
    uint64_t mutes;
    uint64_t unmutes;
    uint64_t events_total;
};

// Clears the taps' counters, the event total, the frame number and the per-kind counters; the
// ring's contents and the tap rates stay.
void audio_trace_init(void);
// Ignored for a tap above 3 or a rate of 0.
void audio_trace_set_tap_rate(uint32_t tap, uint32_t rate);
// 44,100 for a tap above 3.
uint32_t audio_trace_tap_rate(uint32_t tap);
void audio_trace_note_frame(uint32_t frame);
// Counts `count` stereo frames on a tap; safe from the host audio thread.
void audio_trace_pcm(uint32_t tap, const int16_t* frames, int count);
// Emulation thread only.
void audio_trace_event(uint32_t kind, uint32_t a, uint32_t b);
void audio_trace_get_stats(AudioTraceStats* out);
uint64_t audio_trace_tap_total(uint32_t tap);
uint64_t audio_trace_events_total(void);
// Copies the min(n, total, ring size) newest events, oldest first; returns how many.
uint32_t audio_trace_events_get(AudioTraceEvent* out, uint32_t n);
// No WAV dump until the audio tap recorder is built: always -1.
int audio_trace_dump_wav(uint32_t tap, const char* path);

// Counters back to process start and the tap rates back to 44,100.
void audio_trace_reset_for_test(void);

}  // extern "C"
