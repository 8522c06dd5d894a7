// Rate-adaptive resampling ring: 16-bit frames in at the producer's rate, out at the consumer's,
// with a slowly steered ratio that holds the buffered amount at a target.
#pragma once

#include <cstdint>

extern "C" {

struct RabConfig {
    int32_t channels;  // 1 or 2, interleaved
    double in_rate;
    double out_rate;
    int32_t taps;    // per phase; even, at least 4
    int32_t phases;  // at least 16
    double target_ms;
    double max_ms;
    double kp;
    double ki;  // per second
    double max_adjust;
    double smooth_ms;
    double slew_pct_per_s;
    double deadband_ms;
    double tuning_a;  // carried only
    double tuning_b;  // carried only
};

struct RabStats {
    uint64_t frames_pushed;
    uint64_t frames_pulled;
    uint64_t underruns;
    uint64_t overruns;
    double fill_ms;
    double adjust;
};

struct RabRing {
    RabConfig config;
    int32_t half_taps;
    float* filter;  // phases rows of taps
    float* ring;    // capacity frames of channels samples, -1..1
    uint64_t capacity;
    uint64_t write_pos;
    double read_pos;
    double step;
    double err_filtered;
    double adjust;
    double integral;
    double gain;
    int32_t playing;
    float last_out[2];
    float held_in[2];
    int32_t xfade_left;
    int32_t xfade_len;
    RabStats stats;
};

enum {
    RAB_ERR_NULL = 1,
    RAB_ERR_CHANNELS = 2,
    RAB_ERR_TAPS = 3,
    RAB_ERR_PHASES = 4,
    RAB_ERR_RATE = 5,
    RAB_ERR_FILTER_ALLOC = 6,
    RAB_ERR_RING_ALLOC = 7,
};

void rab_config_defaults(RabConfig* config);
// 0 on success, else a RAB_ERR_ code; nothing to free after a failure.
int rab_init(RabRing* ring, const RabConfig* config);
// Frees the bank and the ring; null does nothing.
void rab_free(RabRing* ring);
// Buffered time in ms.
double rab_fill_ms(const RabRing* ring);
// Push, pull and resume do nothing on a ring that is not initialised or without a buffer.
// Producer: appends n frames; a full ring drops its oldest frame first (counted as an overrun).
void rab_push(RabRing* ring, const int16_t* frames, uint32_t n);
// Consumer: always writes n frames, resampled while playing, else the held frame fading out.
void rab_pull(RabRing* ring, int16_t* out, uint32_t n);
// After a fast-forward that discarded audio: cross-fade into the next pushes, or wait for the
// target fill again when too little is buffered.
void rab_resume_after_sink(RabRing* ring);
void rab_get_stats(const RabRing* ring, RabStats* out);

}  // extern "C"
