// The frame loop's audio hand-off: what happens to the SPU's sound this vblank (played, faded out
// and muted while a movie is skipped, or discarded by the sink while the guest runs fast).
#include "frontend/frame_loop/pacing/audio_handoff.h"

#include <cstdint>

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu_output_ring.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/audio_sync.h"
#include "frontend/audio/host_audio_stream.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "runtime/clock/host_clock.h"

extern "C" void spu_catch_up(void);

namespace {

constexpr int kUnmuteDelay = 8;

bool s_muted = false;
int s_unmute_delay = 0;
bool s_sink = false;
bool s_sink_announced = false;
bool s_late_latch = false;
uint64_t s_last_underruns = 0;
int16_t s_fade_buffer[AUDIO_UNMUTE_FADE_FRAMES * 2];

bool ring_stream_open() { return audio_stream_device != 0 && !audio_legacy_mode() && audio_ring_ready(); }

// The late-recovery latch: once the loop runs a pacing period or more behind its deadline while
// the ring keeps running dry, the sound is dropped as long as the ring still holds its target.
bool late_drop(bool sink_forced) {
    if (!ring_stream_open()) {
        s_late_latch = false;
        s_last_underruns = 0;
        return false;
    }
    psx_sdl_audio_lock(audio_stream_device);
    const uint64_t underruns = audio_ring.stats.underruns;
    const uint64_t written = audio_ring.stats.frames_pushed;
    const uint64_t consumed = audio_ring.stats.frames_pulled;
    const double rate = audio_ring.config.out_rate;
    const double target_ms = audio_ring.config.target_ms;
    psx_sdl_audio_unlock(audio_stream_device);
    const double period_ms = present_pacer_period_ms();
    const uint64_t period = period_ms > 0 ? uint64_t(period_ms * double(frame_clock_frequency()) / 1000.0) : 0;
    const uint64_t deadline = *frame_loop_pacer();
    const uint64_t now = psx_host_performance_counter();
    // No netplay library; the interpolating presenter keeps its own cadence.
    const bool allowed = psx_audio_sync_enabled() && present_frame_interpolation() == 0 && period_ms > 0;
    if (now < deadline || period == 0 || deadline == 0 || !allowed || underruns < s_last_underruns || sink_forced) {
        s_late_latch = false;
    } else if (now - deadline >= period && underruns > s_last_underruns) {
        s_late_latch = true;
    }
    s_last_underruns = underruns;
    const uint64_t fill = written > consumed ? written - consumed : 0;
    const double fill_ms = rate > 0 ? double(fill) * 1000.0 / rate : 0.0;
    return s_late_latch && target_ms > 0 && fill_ms >= target_ms;
}

// The sound still waiting when a movie skip starts, faded to silence so that it ends without a click.
void fade_out_for_movie_skip() {
    const float volume = float(host_volume_get()) / 100.0f;
    const int pending = unmute_fade_frames;
    unmute_fade_frames = 0;
    spu_catch_up();
    const uint32_t n = spu_output_pop(s_fade_buffer, AUDIO_UNMUTE_FADE_FRAMES);
    const float start = volume * (1.0f - float(pending) / float(AUDIO_UNMUTE_FADE_FRAMES));
    const uint32_t last = n > 1 ? n - 1 : 1;
    for (uint32_t i = 0; i < n; ++i) {
        const float gain = n > 1 ? start * float(last - i) / float(last) : 0.0f;
        s_fade_buffer[2 * i] = int16_t(float(s_fade_buffer[2 * i]) * gain);
        s_fade_buffer[2 * i + 1] = int16_t(float(s_fade_buffer[2 * i + 1]) * gain);
    }
    audio_trace_event(AUDIO_EVENT_MUTE, n, 0);
    if (audio_stream_device == 0 || n == 0) return;
    if (audio_legacy_mode()) {
        audio_trace_pcm(AUDIO_TAP_HOST, s_fade_buffer, int(n));
        psx_sdl_audio_queue(audio_stream_device, s_fade_buffer, int(n * 4));
    } else if (audio_ring_ready()) {
        psx_sdl_audio_lock(audio_stream_device);
        rab_push(&audio_ring, s_fade_buffer, n);
        psx_sdl_audio_unlock(audio_stream_device);
    }
}

void leave_sink() {
    s_sink = false;
    if (s_sink_announced) {
        int fade = 0;
        if (psx_audio_sync_enabled() && ring_stream_open()) {
            psx_sdl_audio_lock(audio_stream_device);
            rab_resume_after_sink(&audio_ring);
            psx_sdl_audio_unlock(audio_stream_device);
        } else {
            fade = AUDIO_UNMUTE_FADE_FRAMES;
        }
        unmute_fade_frames = fade;
        audio_trace_event(AUDIO_EVENT_UNMUTE, uint32_t(fade), 2);
        g_audio_unmute_resync = 1;
        s_sink_announced = false;
    }
    host_audio_mode = 0;
}

}  // namespace

extern "C" void frame_audio_handoff(int movie_skip, int sink_wanted) {
    const bool forced = movie_skip || sink_wanted || (s_sink && !s_late_latch);
    const bool drop = late_drop(forced);
    audio_trace_note_frame(uint32_t(frame_loop_frame_count()));
    if (movie_skip) {
        if (!s_muted) fade_out_for_movie_skip();
        s_muted = true;
        host_audio_mode = 1;
        s_unmute_delay = kUnmuteDelay;
        return;
    }
    if (s_muted) {
        if (s_unmute_delay > 0) {
            --s_unmute_delay;
            return;
        }
        s_muted = false;
        host_audio_mode = 0;
        unmute_fade_frames = AUDIO_UNMUTE_FADE_FRAMES;
        audio_trace_event(AUDIO_EVENT_UNMUTE, AUDIO_UNMUTE_FADE_FRAMES, 0);
        g_audio_unmute_resync = 1;
    }
    const bool sink = sink_wanted || drop;
    if (sink) {
        if (!s_sink_announced) audio_trace_event(AUDIO_EVENT_MUTE, 0, 2);
        s_sink_announced = true;
        s_sink = true;
        host_audio_mode = 2;
    } else if (s_sink) {
        leave_sink();
    }
    const FrameLoopServices& s = *frame_services();
    if (s.audio_pump) s.audio_pump(sink ? 1 : 0);
}

extern "C" int frame_turbo_sink_active(void) { return s_sink ? 1 : 0; }

extern "C" void frame_audio_handoff_reset(void) {
    s_muted = s_sink = s_sink_announced = s_late_latch = false;
    s_last_underruns = 0;
    s_unmute_delay = 0;
    host_audio_mode = 0;
}
