// SPU CD-audio input: the ring of 44,100 Hz stereo frames the CD-ROM drive feeds and the
// renderer consumes one frame per output frame.
#pragma once

#include <cstdint>

extern "C" {

enum { SPU_CD_AUDIO_RING_FRAMES = 352800 };  // 8 seconds

// Catches the SPU up, then appends `count` frames (left, right pairs). Beyond the ring's size
// only the last 352,800 input frames are kept; the oldest stored frames make room. Every frame
// lost counts in spu_cd_audio_dropped.
void spu_cd_audio_push(const int16_t* frames, uint32_t count);
// Zeroes the ring, its indices and its counters.
void spu_cd_audio_reset(void);
// Frames waiting in the ring.
uint32_t spu_cd_audio_available(void);
// Moves up to `max` of the oldest frames into `frames`; returns how many.
uint32_t spu_cd_audio_pop(int16_t* frames, uint32_t max);
// The renderer's CD input for one output frame: the oldest frame, or silence when the ring is
// empty, counted as an underflow when CD audio is enabled and anything was ever pushed.
void spu_cd_audio_take_frame(int cd_enabled, int16_t* frame);
// Copies up to `max` frames, starting `skip` frames after the oldest, without taking them;
// returns how many.
uint32_t spu_cd_audio_peek(uint32_t skip, int16_t* frames, uint32_t max);
// Makes the ring hold n frames (at most the ring's size) in slots 0..n-1, oldest first, and
// returns those slots for the caller to fill; the counters are kept.
int16_t* spu_cd_audio_refill(uint32_t n);
// Frames pushed, dropped at push time and missed by the renderer, since the last reset.
uint64_t spu_cd_audio_pushed(void);
uint64_t spu_cd_audio_dropped(void);
uint64_t spu_cd_audio_underflowed(void);

}  // extern "C"
