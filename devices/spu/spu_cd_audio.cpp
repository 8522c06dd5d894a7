// SPU CD-audio input: the ring of 44,100 Hz stereo frames the CD-ROM drive feeds and the
// renderer consumes one frame per output frame.
#include "devices/spu/spu_cd_audio.h"

#include <cstring>

#include "devices/audio/audio_trace.h"
#include "runtime/clock/clock.h"
#include "runtime/memory/ring_memory.h"

extern "C" void spu_catch_up(void);

static int16_t s_ring[SPU_CD_AUDIO_RING_FRAMES][2];
static uint32_t s_read = 0;
static uint32_t s_write = 0;
static uint32_t s_frames = 0;
// Frames from the start of the array that may hold audio since the last wipe.
static uint32_t s_written_extent = 0;
static uint64_t s_push_frames = 0;
static uint64_t s_overflow_frames = 0;
static uint64_t s_underflow_frames = 0;

extern "C" void spu_cd_audio_push(const int16_t* frames, uint32_t count) {
    spu_catch_up();  // the pushed audio is heard from the current guest cycle on
    if (frames == nullptr || count < 1) return;
    if (count > SPU_CD_AUDIO_RING_FRAMES) {
        const uint32_t skipped = count - SPU_CD_AUDIO_RING_FRAMES;
        frames += 2 * size_t(skipped);
        s_overflow_frames += skipped;
        count = SPU_CD_AUDIO_RING_FRAMES;
    }
    if (s_frames + count > SPU_CD_AUDIO_RING_FRAMES) {
        const uint32_t excess = s_frames + count - SPU_CD_AUDIO_RING_FRAMES;
        s_read = (s_read + excess) % SPU_CD_AUDIO_RING_FRAMES;
        s_frames -= excess;
        s_overflow_frames += excess;
    }
    // At most two runs: up to the end of the array, then from its start.
    const uint32_t first = count < SPU_CD_AUDIO_RING_FRAMES - s_write ? count : SPU_CD_AUDIO_RING_FRAMES - s_write;
    std::memcpy(s_ring[s_write], frames, first * sizeof s_ring[0]);
    std::memcpy(s_ring[0], frames + 2 * size_t(first), (count - first) * sizeof s_ring[0]);
    const uint32_t end = count > first ? uint32_t{SPU_CD_AUDIO_RING_FRAMES} : s_write + first;
    if (end > s_written_extent) s_written_extent = end;
    s_write = (s_write + count) % SPU_CD_AUDIO_RING_FRAMES;
    s_frames += count;
    s_push_frames += count;
    audio_trace_pcm(AUDIO_TAP_CD_IN, frames, int(count));
    audio_trace_event(AUDIO_EVENT_CD_PUSH, uint32_t(psx_get_cycle_count()), s_frames);
}

extern "C" void spu_cd_audio_reset(void) {
    // Wiped at every pause and init: only the part written since the last wipe.
    if (s_written_extent != 0) ring_memory_wipe(s_ring, s_written_extent * sizeof s_ring[0]);
    s_written_extent = 0;
    s_read = 0;
    s_write = 0;
    s_frames = 0;
    s_push_frames = 0;
    s_overflow_frames = 0;
    s_underflow_frames = 0;
}

extern "C" uint32_t spu_cd_audio_available(void) { return s_frames; }

extern "C" uint32_t spu_cd_audio_pop(int16_t* frames, uint32_t max) {
    if (frames == nullptr) return 0;
    uint32_t n = 0;
    while (n < max && s_frames > 0) {
        frames[2 * n] = s_ring[s_read][0];
        frames[2 * n + 1] = s_ring[s_read][1];
        s_read = (s_read + 1) % SPU_CD_AUDIO_RING_FRAMES;
        --s_frames;
        ++n;
    }
    return n;
}

extern "C" uint32_t spu_cd_audio_peek(uint32_t skip, int16_t* frames, uint32_t max) {
    if (frames == nullptr || skip >= s_frames) return 0;
    const uint32_t n = max < s_frames - skip ? max : s_frames - skip;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t slot = (s_read + skip + i) % SPU_CD_AUDIO_RING_FRAMES;
        frames[2 * i] = s_ring[slot][0];
        frames[2 * i + 1] = s_ring[slot][1];
    }
    return n;
}

extern "C" int16_t* spu_cd_audio_refill(uint32_t n) {
    if (n > SPU_CD_AUDIO_RING_FRAMES) n = SPU_CD_AUDIO_RING_FRAMES;
    s_read = 0;
    s_write = n % SPU_CD_AUDIO_RING_FRAMES;
    s_frames = n;
    if (n > s_written_extent) s_written_extent = n;
    return s_ring[0];
}

extern "C" void spu_cd_audio_take_frame(int cd_enabled, int16_t* frame) {
    if (spu_cd_audio_pop(frame, 1) == 1) return;
    frame[0] = 0;
    frame[1] = 0;
    if (cd_enabled && s_push_frames != 0) ++s_underflow_frames;
}

extern "C" uint64_t spu_cd_audio_pushed(void) { return s_push_frames; }
extern "C" uint64_t spu_cd_audio_dropped(void) { return s_overflow_frames; }
extern "C" uint64_t spu_cd_audio_underflowed(void) { return s_underflow_frames; }
