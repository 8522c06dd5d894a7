// SPU output ring: the stereo frames the renderer queued for the host audio pump, with the
// output gate and the PCM overlay the host and mods install.
#include "devices/spu/spu_output_ring.h"

#include <cstring>

static int16_t s_ring[SPU_OUTPUT_RING_FRAMES][2];
static uint32_t s_count = 0;
static uint32_t s_read = 0;
static uint64_t s_overflow_drops = 0;
static SpuOutputGate s_gate = nullptr;
static SpuPcmOverlay s_overlay = nullptr;

static constexpr uint32_t kMask = SPU_OUTPUT_RING_FRAMES - 1;
static_assert((SPU_OUTPUT_RING_FRAMES & kMask) == 0, "the ring indices wrap by masking");

extern "C" uint32_t spu_output_available(void) { return s_count; }

extern "C" uint32_t spu_output_pop(int16_t* frames, uint32_t n) {
    if (frames == nullptr || n == 0) return 0;
    const uint32_t m = n < s_count ? n : s_count;
    // At most two runs: up to the end of the array, then from its start.
    const uint32_t first = m < SPU_OUTPUT_RING_FRAMES - s_read ? m : SPU_OUTPUT_RING_FRAMES - s_read;
    std::memcpy(frames, s_ring[s_read], first * sizeof s_ring[0]);
    std::memcpy(frames + 2 * first, s_ring[0], (m - first) * sizeof s_ring[0]);
    s_read = (s_read + m) & kMask;
    s_count -= m;
    return m;
}

extern "C" void spu_output_drop(uint32_t n) {
    const uint32_t m = n < s_count ? n : s_count;
    s_count -= m;
    s_read = (s_read + m) & kMask;
}

extern "C" void spu_output_flush(void) {
    s_count = 0;
    s_read = 0;
}

extern "C" uint64_t spu_output_overflow_drops(void) { return s_overflow_drops; }

extern "C" void spu_set_output_gate(SpuOutputGate gate) { s_gate = gate; }

extern "C" void spu_set_pcm_overlay(SpuPcmOverlay overlay) { s_overlay = overlay; }

extern "C" int spu_output_gate_closed(void) { return s_gate != nullptr && s_gate() != 0; }

extern "C" void spu_output_queue(const int16_t* frames, uint32_t n) {
    if (frames == nullptr) return;
    for (uint32_t i = 0; i < n; ++i) {
        if (s_count == SPU_OUTPUT_RING_FRAMES) {
            s_read = (s_read + 1) & kMask;
            ++s_overflow_drops;
            s_count = SPU_OUTPUT_RING_FRAMES - 1;
        }
        const uint32_t slot = (s_read + s_count) & kMask;
        s_ring[slot][0] = frames[2 * i];
        s_ring[slot][1] = frames[2 * i + 1];
        ++s_count;
    }
}

extern "C" void spu_output_apply_pcm_overlay(int16_t* frames, uint32_t n) {
    if (s_overlay != nullptr && frames != nullptr && n > 0) s_overlay(frames, int(n));
}

extern "C" void spu_output_reset_for_test(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_count = 0;
    s_read = 0;
    s_overflow_drops = 0;
    s_gate = nullptr;
    s_overlay = nullptr;
}
