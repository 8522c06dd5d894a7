// SPU CD-audio input: the ring of 44,100 Hz stereo frames the CD-ROM drive feeds.
#pragma once

#include <cstdint>

extern "C" {

enum { SPU_CD_AUDIO_RING_FRAMES = 65536 };

// Appends `count` frames (left, right pairs); the oldest frames are dropped on overflow.
void spu_cd_audio_push(const int16_t* frames, uint32_t count);
// Empties the input and its counters.
void spu_cd_audio_reset(void);
// Frames waiting in the ring.
uint32_t spu_cd_audio_available(void);
// Moves up to `max` of the oldest frames into `frames`; returns how many.
uint32_t spu_cd_audio_pop(int16_t* frames, uint32_t max);
// Frames pushed and dropped since the last reset.
uint64_t spu_cd_audio_pushed(void);
uint64_t spu_cd_audio_dropped(void);

}  // extern "C"
