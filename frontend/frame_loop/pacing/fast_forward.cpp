// Load acceleration, fast-forward and the audio hand-off: how fast the guest runs against wall
// time this vblank and whether its sound is played or discarded.
#include "frontend/frame_loop/pacing/fast_forward.h"

#include <cmath>
#include <cstdio>

#include "devices/input/host_input_state.h"
#include "devices/input/pads/pad_capture.h"
#include "frontend/audio/audio_sync.h"
#include "frontend/frame_loop/pacing/audio_handoff.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/telemetry/present_ring.h"
#include "runtime/clock/host_clock.h"
#include "state/netplay.h"
#include "state/selfcheck.h"

namespace {

bool s_engaged = false;
bool s_ff_active = false;
bool s_ff_shown = false;
unsigned s_skip_counter = 0;
unsigned s_turbo_present = 0;
unsigned long long s_turbo_frames = 0;
// Movie skip.
uint64_t s_last_decodes = 0;
int s_movie_countdown = 0;
bool s_movie_skip = false;
unsigned s_movie_present = 0;

// Ends a playing movie: writes its end total into the guest's table, or holds START on port 1.
void movie_skip_step() {
    const FrameLoopServices& s = *frame_services();
    const FrameMovieSkip& m = frame_loop_config()->movie_skip;
    s_movie_skip = false;
    if (!m.auto_skip_fmv) return;
    const uint64_t decodes = s.mdec_decode_count ? s.mdec_decode_count() : 0;
    const bool xa = s.xa_stream_playing && s.xa_stream_playing();
    if (decodes != s_last_decodes && (xa || m.no_xa)) {
        const int hold = m.no_xa_hold < 4 ? 4 : (m.no_xa_hold > 3600 ? 3600 : m.no_xa_hold);
        s_movie_countdown = (!xa && m.no_xa) ? hold : 4;
    } else if (s_movie_countdown > 0) {
        --s_movie_countdown;
    }
    s_last_decodes = decodes;
    if (s_movie_countdown < 1 || !(xa || m.no_xa)) return;
    if (m.total_table != 0 && s.read_byte && s.write_half) {
        const uint8_t movie = s.read_byte(m.movie_id);
        s.write_half(m.total_table + 2u * movie, m.end_total);
    } else if (s.set_pad1_buttons) {
        s.set_pad1_buttons(0xFFF7);  // START pressed, all else released
    }
    s_movie_skip = true;
}

bool keyboard_fast_forward_held() {
    SDL_Window* window = frame_window_get();
    if (!window || !SDL_WindowHasInputFocus(window) || steam_desktop_echo_guard()) return false;
    const Uint8* keys = host_keyboard_state();
    return host_keymap_down(HOST_KEY_TURBO, keys, SDL_GetModState()) != 0;
}

// Audio-synchronised pacing sinks the sound of the boot skip and of fast-forward above or below
// real time; load acceleration sinks it when the setting asks.
bool sink_wanted() {
    const FrameLoopServices& s = *frame_services();
    if (psx_audio_sync_enabled()) {
        if (s.bios_boot_turbo_active && s.bios_boot_turbo_active()) return true;
        if (s_ff_active && manual_fast_forward_multiplier() != 1.0) return true;
    }
    return s_engaged && frame_loop_config()->turbo_audio_sink;
}

uint64_t pace(double period_ms) {
    const FrameLoopServices& s = *frame_services();
    return s.pace ? s.pace(period_ms) : 0;
}

}  // namespace

extern "C" void frame_speed_step(void) {
    const FrameLoopServices& s = *frame_services();
    const FrameLoopConfig& config = *frame_loop_config();
    // Stepped even while load acceleration is off, so the gate drops what it held.
    const bool gate = s.load_acceleration_step && s.load_acceleration_step();
    s_engaged = gate || (s.bios_boot_turbo_active && s.bios_boot_turbo_active());
    uint32_t reads = 0;
    int data_stream = 0, loading = 0;
    if (s.load_acceleration_seen) s.load_acceleration_seen(&reads, &data_stream, &loading);
    load_transition_note(uint32_t(frame_loop_frame_count()), uint32_t(psx_host_mono_ms()), reads, data_stream, loading,
                         s_engaged);
    if (psx_netplay_is_resimulating() || psx_selfcheck_resim_active()) return;
    if (fast_forward_locked()) {
        s_ff_active = true;
    } else if (config.fast_forward_toggle) {
        s_ff_active = false;
    } else {
        s_ff_active = !frame_loop_headless() && frame_fast_forward_key_held();
    }
    movie_skip_step();
    frame_audio_handoff(s_movie_skip ? 1 : 0, sink_wanted() ? 1 : 0);
}

extern "C" int frame_speed_skip(int* paced) {
    *paced = 0;
    const double period = present_pacer_period_ms();
    if (!s_ff_active) {
        s_skip_counter = 0;
        s_ff_shown = false;
    } else {
        const double m = manual_fast_forward_multiplier();
        if (!s_ff_shown && !fast_forward_locked()) {
            char text[40];
            if (m < 0) {
                std::snprintf(text, sizeof text, "Fast forward: max");
            } else {
                std::snprintf(text, sizeof text, "Fast forward: %.1fx", m);
            }
            host_osd_push(text, 900);
        }
        s_ff_shown = true;
        if (m >= 1 && period > 0) {
            pace(period / m);
            latency_ring_mark(LATENCY_MARK_PACED);
            *paced = 1;
        }
        const unsigned n = m < 0 ? 4u : unsigned(std::ceil(m));
        s_skip_counter = (s_skip_counter + 1) % n;
        if (s_skip_counter != 0) return 1;
    }
    if (s_engaged) {
        ++s_turbo_frames;
        const int multiplier = frame_loop_config()->load_multiplier;
        if (period > 0 && multiplier > 1) {
            pace(period / multiplier);
            latency_ring_mark(LATENCY_MARK_PACED);
            *paced = 1;
        }
        s_turbo_present = (s_turbo_present + 1) % 30;
        if (s_turbo_present != 0) return 1;
    }
    if (s_movie_skip) {
        s_movie_present = (s_movie_present + 1) % 30;
        if (s_movie_present != 0) return 1;
    }
    return 0;
}

extern "C" int psx_presentation_fast_forward(void) { return s_ff_active ? 1 : 0; }
extern "C" int frame_fast_forward_active(void) { return s_ff_active || s_engaged || s_movie_skip ? 1 : 0; }
extern "C" int frame_fast_forward_key_held(void) {
    return keyboard_fast_forward_held() || frame_hotkey_pad_down(HOTKEY_PAD_FAST_FORWARD) ? 1 : 0;
}

extern "C" int frame_load_acceleration_engaged(void) { return s_engaged ? 1 : 0; }
extern "C" unsigned long long frame_turbo_frames(void) { return s_turbo_frames; }

extern "C" void frame_speed_reset(void) {
    s_engaged = s_ff_active = s_ff_shown = false;
    s_skip_counter = s_turbo_present = s_movie_present = 0;
    s_turbo_frames = 0;
    s_last_decodes = 0;
    s_movie_countdown = 0;
    s_movie_skip = false;
    frame_audio_handoff_reset();
}
