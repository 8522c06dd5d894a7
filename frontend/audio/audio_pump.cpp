// Host audio pump: moves the SPU's rendered frames to the host stream once per vertical blank
// and at the mid-frame hook, through the resampling ring (default) or straight into the stream
// (legacy mode), with the unmute fade-in and the host volume.
#include "frontend/audio/audio_pump.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu_output_ring.h"
#include "frontend/audio/host_audio_stream.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "runtime/env_switch.h"
#include "state/netplay.h"
#include "state/selfcheck.h"

extern "C" void spu_catch_up(void);

extern "C" {
uint32_t audio_stream_device = 0;
RabRing audio_ring = {};
int host_audio_mode = 0;
int unmute_fade_frames = 0;
int audio_flush_pending = 0;
int g_audio_unmute_resync = 0;
uint64_t legacy_underruns = 0;
uint64_t ring_underruns_seen = 0;
uint64_t stream_clears = 0;
uint64_t device_closes = 0;
uint64_t bridge_initializations = 0;
uint64_t g_turbo_audio_sink_frames = 0;
int g_audio_host_rate = 0;
}

namespace {

std::atomic<int> s_ring_ready{0};
// The ring's underrun count and fill, written by the pull callback on the audio thread and read
// by the pump without the stream's lock.
std::atomic<uint64_t> s_ring_underruns{0};
std::atomic<double> s_ring_fill_ms{0.0};

int s_legacy = -1;
bool s_legacy_queue_started = false;
int16_t s_buffer[AUDIO_PUMP_FRAMES * 2];

// Scales the first frames by a gain rising linearly from 1 - F/1764 towards 1 - (F - m)/1764.
void apply_fade(int16_t* frames, uint32_t n) {
    const int f = unmute_fade_frames;
    if (f < 1) return;
    const uint32_t m = uint32_t(f) < n ? uint32_t(f) : n;
    const float full = float(AUDIO_UNMUTE_FADE_FRAMES);
    const float start = 1.0f - float(f) / full;
    const float end = 1.0f - float(f - int(m)) / full;
    const float step = (end - start) / float(m);
    float gain = start;
    for (uint32_t i = 0; i < m; ++i) {
        frames[2 * i] = int16_t(float(frames[2 * i]) * gain);
        frames[2 * i + 1] = int16_t(float(frames[2 * i + 1]) * gain);
        gain += step;
    }
    unmute_fade_frames = f - int(m);
}

void apply_volume(int16_t* frames, uint32_t n) {
    const int v = host_volume_get();
    if (v > 99) return;
    for (uint32_t i = 0; i < 2 * n; ++i) frames[i] = int16_t(float(frames[i]) * float(v) / 100.0f);
}

}  // namespace

extern "C" int audio_ring_ready(void) { return s_ring_ready.load(std::memory_order_acquire); }

extern "C" void audio_ring_set_ready(int ready) { s_ring_ready.store(ready ? 1 : 0, std::memory_order_release); }

extern "C" int audio_legacy_mode(void) {
    if (s_legacy < 0) {
        s_legacy = env_switch_on("PSXZORV_AUDIO_LEGACY") ? 1 : 0;
    }
    return s_legacy;
}

extern "C" void sdl_drc_callback(void*, uint8_t* buffer, int bytes) {
    if (!audio_ring_ready()) {
        std::memset(buffer, 0, size_t(bytes));
        return;
    }
    const uint32_t frames = uint32_t(bytes / 4);
    int16_t* out = reinterpret_cast<int16_t*>(buffer);
    rab_pull(&audio_ring, out, frames);
    s_ring_underruns.store(audio_ring.stats.underruns, std::memory_order_relaxed);
    s_ring_fill_ms.store(audio_ring.stats.fill_ms, std::memory_order_relaxed);
    audio_trace_pcm(AUDIO_TAP_HOST, out, int(frames));
}

extern "C" void sdl_audio_pump(int sink) {
    const bool legacy = audio_legacy_mode() != 0;
    const bool stream = audio_stream_device != 0;
    bool output = false;
    uint32_t fill = 0;
    if (!sink) {
        if (legacy && stream) {
            const int queued = psx_sdl_audio_queued_size(audio_stream_device);
            if (queued == 0 && s_legacy_queue_started) {
                ++legacy_underruns;
                audio_trace_event(AUDIO_EVENT_UNDERRUN, 0, 0);
                output = true;
            } else {
                fill = uint32_t(queued);
                output = queued < AUDIO_LEGACY_QUEUE_LIMIT;
                if (!output) audio_trace_event(AUDIO_EVENT_SKIP, uint32_t(queued), 0);
            }
        } else if (!legacy && stream && audio_ring_ready()) {
            const uint64_t underruns = s_ring_underruns.load(std::memory_order_relaxed);
            if (g_audio_unmute_resync) {
                ring_underruns_seen = underruns;
                g_audio_unmute_resync = 0;
            } else if (underruns > ring_underruns_seen) {
                audio_trace_event(AUDIO_EVENT_UNDERRUN, uint32_t(underruns - ring_underruns_seen), 1);
                ring_underruns_seen = underruns;
            }
            fill = uint32_t(s_ring_fill_ms.load(std::memory_order_relaxed));
            output = true;
        }
    }

    spu_catch_up();

    if (audio_flush_pending) {
        spu_output_flush();
        audio_flush_pending = 0;
        if (legacy && stream) {
            ++stream_clears;
            psx_sdl_audio_clear(audio_stream_device);
        } else {
            g_audio_unmute_resync = 1;
        }
        return;
    }

    uint32_t available = spu_output_available();
    if (available < 1) return;
    if (available > AUDIO_PUMP_FRAMES) {
        const uint32_t excess = available - AUDIO_PUMP_FRAMES;
        spu_output_drop(excess);
        if (sink) g_turbo_audio_sink_frames += excess;
        available = AUDIO_PUMP_FRAMES;
    }
    audio_trace_event(AUDIO_EVENT_RENDER, available, fill);
    const uint32_t n = spu_output_pop(s_buffer, available);

    if (sink) {
        g_turbo_audio_sink_frames += n;
        audio_trace_event(AUDIO_EVENT_SINK_DROP, n, 0);
        return;
    }
    if (!stream || !output) return;

    apply_fade(s_buffer, n);
    apply_volume(s_buffer, n);

    if (legacy) {
        audio_trace_pcm(AUDIO_TAP_HOST, s_buffer, int(n));
        psx_sdl_audio_queue(audio_stream_device, s_buffer, int(n * 4));
        s_legacy_queue_started = true;
    } else {
        psx_sdl_audio_lock(audio_stream_device);
        rab_push(&audio_ring, s_buffer, n);
        psx_sdl_audio_unlock(audio_stream_device);
    }
}

extern "C" void sdl_audio_pump_midframe(void) {
    if (host_audio_mode == 1) return;
    sdl_audio_pump(host_audio_mode == 2 ? 1 : 0);
}

extern "C" int spu_output_suppressed(void) {
    if (psx_netplay_is_resimulating() || psx_selfcheck_resim_active()) return 1;
    return host_audio_mode == 1 ? 1 : 0;
}

extern "C" void host_audio_reset_for_test(void) {
    audio_stream_device = 0;
    audio_ring = RabRing{};
    audio_ring_set_ready(0);
    host_audio_mode = 0;
    unmute_fade_frames = 0;
    audio_flush_pending = 0;
    g_audio_unmute_resync = 0;
    legacy_underruns = ring_underruns_seen = stream_clears = device_closes = bridge_initializations = 0;
    g_turbo_audio_sink_frames = 0;
    g_audio_host_rate = 0;
    s_ring_underruns.store(0);
    s_ring_fill_ms.store(0.0);
    s_legacy = -1;
    s_legacy_queue_started = false;
}
