// Frame-loop input and rumble steps. Replay sessions are not part of this build: the replay
// queries answer "no replay", so the input word goes straight to the pads.
#include "frontend/frame_loop/input_step.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"

namespace {

bool s_have_last = false;
uint32_t s_last_small = 0;
uint32_t s_last_large = 0;
bool s_rumble_refused = false;
int s_trace = -1;

bool rumble_trace() {
    if (s_trace < 0) {
        const char* v = std::getenv("PSX_RUMBLE_TRACE");
        s_trace = v && v[0] && v[0] != '0' ? 1 : 0;
    }
    return s_trace == 1;
}

}  // namespace

extern "C" void frame_input_step(int input_word, int port2_word) {
    const FrameLoopServices& s = *frame_services();
    if (frame_loop_headless()) {
        if (s.sample_headless_pad) s.sample_headless_pad(input_word);
    } else if (s.sample_pad) {
        s.sample_pad(input_word);
    }
    if (s.apply_input_override_port) s.apply_input_override_port(port2_word);
    if (s.env_pad_hold_apply) s.env_pad_hold_apply();
}

extern "C" void frame_rumble_step(void) {
    const FrameLoopServices& s = *frame_services();
    const bool trace = rumble_trace();
    if (frame_loop_headless() && !trace) return;
    uint32_t small = 0, large = 0;
    if (s.pad_rumble) s.pad_rumble(&small, &large);
    const bool changed = !s_have_last ? (small || large) : (small != s_last_small || large != s_last_large);
    SDL_Gamepad* pad = s.player_gamepad ? s.player_gamepad() : nullptr;
    const bool on = small || large;
    if (pad && (on || changed)) {
        if (!SDL_RumbleGamepad(pad, Uint16(large * 257), small ? 0xFFFF : 0, on ? 100 : 0) && !s_rumble_refused) {
            s_rumble_refused = true;
            std::printf("psxzorv runtime: controller for slot %d rejected rumble: %s\n", 1, SDL_GetError());
        }
    }
    if (trace && changed) {
        if (pad) {
            std::printf("psxzorv rumble: slot=%d small=%u large=%u\n", 1, small, large);
        } else {
            std::printf("psxzorv rumble: slot=%d small=%u large=%u host=none\n", 1, small, large);
        }
    }
    s_have_last = true;
    s_last_small = small;
    s_last_large = large;
}

extern "C" void frame_input_reset(void) {
    s_have_last = false;
    s_last_small = s_last_large = 0;
    s_rumble_refused = false;
    s_trace = -1;
}
