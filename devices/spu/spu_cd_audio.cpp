// SPU CD-audio input: the ring of 44,100 Hz stereo frames the CD-ROM drive feeds.
// The SPU voice and mixing model is not built yet: nothing consumes the ring but spu_cd_audio_pop.
#include "devices/spu/spu_cd_audio.h"

static int16_t s_ring[SPU_CD_AUDIO_RING_FRAMES][2];
static uint32_t s_read = 0;
static uint32_t s_count = 0;
static uint64_t s_pushed = 0;
static uint64_t s_dropped = 0;

extern "C" void spu_cd_audio_push(const int16_t* frames, uint32_t count) {
    if (frames == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        if (s_count == SPU_CD_AUDIO_RING_FRAMES) {
            s_read = (s_read + 1) % SPU_CD_AUDIO_RING_FRAMES;
            --s_count;
            ++s_dropped;
        }
        const uint32_t slot = (s_read + s_count) % SPU_CD_AUDIO_RING_FRAMES;
        s_ring[slot][0] = frames[2 * i];
        s_ring[slot][1] = frames[2 * i + 1];
        ++s_count;
    }
    s_pushed += count;
}

extern "C" void spu_cd_audio_reset(void) {
    s_read = 0;
    s_count = 0;
    s_pushed = 0;
    s_dropped = 0;
}

extern "C" uint32_t spu_cd_audio_available(void) { return s_count; }

extern "C" uint32_t spu_cd_audio_pop(int16_t* frames, uint32_t max) {
    uint32_t n = 0;
    while (n < max && s_count > 0) {
        frames[2 * n] = s_ring[s_read][0];
        frames[2 * n + 1] = s_ring[s_read][1];
        s_read = (s_read + 1) % SPU_CD_AUDIO_RING_FRAMES;
        --s_count;
        ++n;
    }
    return n;
}

extern "C" uint64_t spu_cd_audio_pushed(void) { return s_pushed; }
extern "C" uint64_t spu_cd_audio_dropped(void) { return s_dropped; }
