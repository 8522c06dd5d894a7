// Load acceleration, fast-forward and the audio hand-off: how fast the guest runs against wall
// time this vblank and whether its sound is played or discarded.
#include "frontend/frame_loop/fast_forward.h"

#include <cmath>
#include <cstdio>

#include "frontend/frame_loop/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/frame_window.h"
#include "frontend/frame_loop/host_keymap.h"
#include "frontend/frame_loop/host_osd.h"
#include "frontend/frame_loop/latency_ring.h"
#include "frontend/frame_loop/present_cadence.h"
#include "frontend/frame_loop/present_ring.h"
#include "runtime/host_clock.h"

namespace {

bool s_engaged = false;
bool s_ff_active = false;
bool s_ff_shown = false;
unsigned s_skip_counter = 0;
unsigned s_turbo_present = 0;
unsigned long long s_turbo_frames = 0;
bool s_sink = false;

bool key_fast_forward_held() {
    SDL_Window* window = frame_window_get();
    if (!window || !SDL_WindowHasInputFocus(window)) return false;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return host_keymap_down(HOST_KEY_TURBO, keys, SDL_GetModState()) != 0;
}

uint64_t pace(double period_ms) {
    const FrameLoopServices& s = *frame_services();
    return s.pace ? s.pace(period_ms) : 0;
}

}  // namespace

extern "C" void frame_speed_step(void) {
    const FrameLoopServices& s = *frame_services();
    const FrameLoopConfig& config = *frame_loop_config();
    const bool gate = config.turbo_loads && s.load_acceleration_step && s.load_acceleration_step();
    s_engaged = gate || (s.bios_boot_turbo_active && s.bios_boot_turbo_active());
    load_transition_note(uint32_t(frame_loop_frame_count()), uint32_t(psx_host_mono_ms()), 0, 0, s_engaged,
                         s_engaged);
    if (fast_forward_locked()) {
        s_ff_active = true;
    } else if (config.fast_forward_toggle) {
        s_ff_active = false;
    } else {
        s_ff_active = !frame_loop_headless() && key_fast_forward_held();
    }
    const bool sink = s_engaged && config.turbo_audio_sink;
    s_sink = sink;
    if (s.audio_pump) s.audio_pump(sink ? 1 : 0);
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
    return 0;
}

extern "C" int frame_fast_forward_active(void) { return s_ff_active || s_engaged ? 1 : 0; }
extern "C" int frame_load_acceleration_engaged(void) { return s_engaged ? 1 : 0; }
extern "C" int frame_turbo_sink_active(void) { return s_sink ? 1 : 0; }
extern "C" unsigned long long frame_turbo_frames(void) { return s_turbo_frames; }

extern "C" void frame_speed_reset(void) {
    s_engaged = s_ff_active = s_ff_shown = s_sink = false;
    s_skip_counter = s_turbo_present = 0;
    s_turbo_frames = 0;
}
