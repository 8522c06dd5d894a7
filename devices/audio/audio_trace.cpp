// Audio trace: four PCM taps along the audio path and a ring of audio events, always on.
#include "devices/audio/audio_trace.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Tap 2 is fed from the host's audio thread (and, for the legacy path and the mute fade, from the
// emulation thread), so every tap counter is an atomic that no writer can lose or tear.
struct Tap {
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> nonzero{0};
    std::atomic<uint64_t> audible{0};
    std::atomic<int32_t> peak{0};
};

Tap s_taps[AUDIO_TRACE_TAPS];
std::atomic<uint32_t> s_rates[AUDIO_TRACE_TAPS] = {44100, 44100, 44100, 44100};

uint32_t s_frame = 0;
std::atomic<uint64_t> s_events_total{0};
uint64_t s_pump_calls = 0, s_pump_skips = 0, s_underruns = 0, s_mutes = 0, s_unmutes = 0;
uint32_t s_queue_hiwater = 0;
uint32_t s_queue_lowater = 0xFFFFFFFFu;
AudioTraceEvent s_ring[AUDIO_TRACE_RING_EVENTS];

constexpr uint64_t kRingMask = AUDIO_TRACE_RING_EVENTS - 1;

void clear_counters() {
    for (Tap& t : s_taps) {
        t.frames.store(0, std::memory_order_release);
        t.nonzero.store(0, std::memory_order_relaxed);
        t.audible.store(0, std::memory_order_relaxed);
        t.peak.store(0, std::memory_order_relaxed);
    }
    s_events_total.store(0, std::memory_order_release);
    s_frame = 0;
    s_pump_calls = s_pump_skips = s_underruns = s_mutes = s_unmutes = 0;
    s_queue_hiwater = 0;
    s_queue_lowater = 0xFFFFFFFFu;
}

}  // namespace

extern "C" void audio_trace_init(void) { clear_counters(); }

extern "C" void audio_trace_set_tap_rate(uint32_t tap, uint32_t rate) {
    if (tap < AUDIO_TRACE_TAPS && rate != 0) s_rates[tap].store(rate, std::memory_order_relaxed);
}

extern "C" uint32_t audio_trace_tap_rate(uint32_t tap) {
    return tap < AUDIO_TRACE_TAPS ? s_rates[tap].load(std::memory_order_relaxed) : 44100;
}

extern "C" void audio_trace_note_frame(uint32_t frame) { s_frame = frame; }

extern "C" void audio_trace_pcm(uint32_t tap, const int16_t* frames, int count) {
    if (tap >= AUDIO_TRACE_TAPS || frames == nullptr || count < 1) return;
    uint64_t nonzero = 0, audible = 0;
    int32_t peak = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t l = std::abs(int32_t(frames[2 * i]));
        const int32_t r = std::abs(int32_t(frames[2 * i + 1]));
        const int32_t m = l > r ? l : r;
        nonzero += m > 0;
        audible += m > 256;
        if (m > peak) peak = m;
    }
    Tap& t = s_taps[tap];
    t.nonzero.fetch_add(nonzero, std::memory_order_relaxed);
    t.audible.fetch_add(audible, std::memory_order_relaxed);
    int32_t seen = t.peak.load(std::memory_order_relaxed);
    while (peak > seen && !t.peak.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
    }
    t.frames.fetch_add(uint64_t(count), std::memory_order_release);
}

extern "C" void audio_trace_event(uint32_t kind, uint32_t a, uint32_t b) {
    const uint64_t total = s_events_total.load(std::memory_order_relaxed);
    AudioTraceEvent& e = s_ring[total & kRingMask];
    e.seq = total;
    e.smp = s_taps[AUDIO_TAP_SPU_OUT].frames.load(std::memory_order_acquire);
    e.frame = s_frame;
    e.kind = uint16_t(kind);
    e.zero = 0;
    e.a = a;
    e.b = b;
    s_events_total.store(total + 1, std::memory_order_release);
    switch (kind) {
        case AUDIO_EVENT_RENDER:
            ++s_pump_calls;
            if (b > s_queue_hiwater) s_queue_hiwater = b;
            if (b < s_queue_lowater) s_queue_lowater = b;
            break;
        case AUDIO_EVENT_SKIP: ++s_pump_skips; break;
        case AUDIO_EVENT_UNDERRUN: ++s_underruns; break;
        case AUDIO_EVENT_MUTE: ++s_mutes; break;
        case AUDIO_EVENT_UNMUTE: ++s_unmutes; break;
        default: break;
    }
}

extern "C" void audio_trace_get_stats(AudioTraceStats* out) {
    if (out == nullptr) return;
    std::memset(out, 0, sizeof *out);
    for (int i = 0; i < AUDIO_TRACE_TAPS; ++i) {
        out->frames[i] = s_taps[i].frames.load(std::memory_order_acquire);
        out->nonzero[i] = s_taps[i].nonzero.load(std::memory_order_relaxed);
        out->audible[i] = s_taps[i].audible.load(std::memory_order_relaxed);
        out->peak[i] = s_taps[i].peak.load(std::memory_order_relaxed);
    }
    out->pump_calls = s_pump_calls;
    out->pump_skips = s_pump_skips;
    out->underruns = s_underruns;
    out->queue_hiwater = s_queue_hiwater;
    out->queue_lowater = s_queue_lowater == 0xFFFFFFFFu ? 0 : s_queue_lowater;
    out->mutes = s_mutes;
    out->unmutes = s_unmutes;
    out->events_total = s_events_total.load(std::memory_order_acquire);
}

extern "C" uint64_t audio_trace_tap_total(uint32_t tap) {
    return tap < AUDIO_TRACE_TAPS ? s_taps[tap].frames.load(std::memory_order_acquire) : 0;
}

extern "C" uint64_t audio_trace_events_total(void) { return s_events_total.load(std::memory_order_acquire); }

extern "C" uint32_t audio_trace_events_get(AudioTraceEvent* out, uint32_t n) {
    if (out == nullptr || n == 0) return 0;
    const uint64_t total = s_events_total.load(std::memory_order_acquire);
    uint64_t m = n;
    if (m > total) m = total;
    if (m > AUDIO_TRACE_RING_EVENTS) m = AUDIO_TRACE_RING_EVENTS;
    const uint64_t first = total - m;
    for (uint64_t i = 0; i < m; ++i) out[i] = s_ring[(first + i) & kRingMask];
    return uint32_t(m);
}

extern "C" int audio_trace_dump_wav(uint32_t, const char*) { return -1; }

extern "C" void audio_trace_reset_for_test(void) {
    clear_counters();  // the ring's old records lie beyond the event total: unreachable
    for (auto& rate : s_rates) rate.store(44100, std::memory_order_relaxed);
}
