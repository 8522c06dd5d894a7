// Frame-loop input and rumble steps.
#include "frontend/frame_loop/input/input_step.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "devices/input/host_ui_capture.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/pad_ext.h"
#include "devices/input/pads/pad_ext_frame.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "runtime/clock/clock.h"
#include "runtime/env_switch.h"
#include "state/netplay.h"
#include "state/selfcheck.h"

namespace {

bool s_have_last = false;
uint32_t s_last_small = 0;
uint32_t s_last_large = 0;
bool s_rumble_refused = false;
int s_trace = -1;
int s_input_word = -1;
uint64_t s_rumble_vblanks = 0;
// The mod host-rumble request: small motor on, large motor strength, the rumble vblank it was made.
bool s_request_pending = false;
bool s_request_on = false;
uint32_t s_request_strength = 0;
uint64_t s_request_vblank = 0;
constexpr uint64_t kRequestVblanks = 7;

bool rumble_trace() {
    if (s_trace < 0) {
        s_trace = env_switch_on("PSX_RUMBLE_TRACE") ? 1 : 0;
    }
    return s_trace == 1;
}

int hook(int (*fn)(void)) { return fn ? fn() : 0; }

}  // namespace

extern "C" int local_mouse_live(int input_word) {
    const FrameLoopServices& s = *frame_services();
    const InputHostHooks& h = input_host_hooks();
    PadExtLiveness l{};
    l.conditions[0] = input_word >= 0;
    l.conditions[1] = frame_loop_headless() != 0;
    l.conditions[2] = hook(h.netplay_active) != 0;
    l.conditions[3] = psx_netplay_is_resimulating() != 0;
    l.conditions[4] = hook(h.selfcheck_input_locked) != 0;
    l.conditions[5] = psx_selfcheck_resim_active() != 0;
    l.conditions[6] = g_psx_render_pass_active != 0;
    l.conditions[7] = savestate_menu_is_open() != 0;
    l.conditions[8] = hook(s.rewind_is_open) != 0;
    l.conditions[9] = savestate_input_guard_active() != 0;
    l.conditions[10] = psx_host_ui_capture_active() != 0;
    return pad_ext_live(&l);
}

extern "C" void frame_local_mouse_begin(int input_word) {
    const bool mouse_player = input_players()[0].device == PLAYER_DEVICE_MOUSE;
    psx_local_mouse_begin(frame_window_get(), !mouse_player && local_mouse_live(input_word) ? 1 : 0);
}

extern "C" int psx_mod_set_host_rumble(int player, int on, uint32_t strength) {
    if (player != 0) return 0;
    if (psx_netplay_active() || psx_netplay_is_resimulating()) return 1;
    s_request_pending = true;
    s_request_on = on != 0;
    s_request_strength = strength > 255 ? 255 : strength;
    s_request_vblank = s_rumble_vblanks;
    return 1;
}

namespace {

void input_step(int input_word, int port2_word) {
    const FrameLoopServices& s = *frame_services();
    if (psx_netplay_active()) {
        psx_netplay_finish_frame();
        return;
    }
    if (s.replay_step) s.replay_step(input_word);
    // The self-check drives the pads itself while it replays its recording.
    if (psx_selfcheck_replay_input()) return;
    if (frame_loop_headless()) {
        if (s.sample_headless_pad) s.sample_headless_pad(input_word);
    } else if (s.sample_pad) {
        s.sample_pad(input_word);
    }
    if (s.apply_input_override_port) s.apply_input_override_port(port2_word);
    if (s.env_pad_hold_apply) s.env_pad_hold_apply();
}

}  // namespace

extern "C" void frame_input_step(int input_word, int port2_word) {
    s_input_word = input_word;
    mod_controller_source_begin_frame();
    // The replay step and the sampler both want player 1's pad: the chain runs for the first of them.
    pad_ext_frame_begin();
    input_step(input_word, port2_word);
    pad_ext_frame_end();
}

extern "C" int frame_input_override_word(void) { return s_input_word; }

extern "C" void frame_rumble_step(void) {
    const FrameLoopServices& s = *frame_services();
    const bool trace = rumble_trace();
    if (frame_loop_headless() && !trace) return;
    ++s_rumble_vblanks;
    uint32_t small = 0, large = 0;
    if (s.pad_rumble) s.pad_rumble(&small, &large);
    if (s_request_pending && s_rumble_vblanks - s_request_vblank <= kRequestVblanks) {
        if (s_request_on) small = 255;
        if (large < s_request_strength) large = s_request_strength;
    }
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
    frame_jogcon_step(trace ? 1 : 0);
}

extern "C" void frame_rumble_request_reset(void) {
    s_request_pending = s_request_on = false;
    s_request_strength = 0;
    s_request_vblank = 0;
}

extern "C" void frame_input_reset(void) {
    s_have_last = false;
    s_last_small = s_last_large = 0;
    s_rumble_refused = false;
    s_trace = -1;
    s_input_word = -1;
    s_rumble_vblanks = 0;
    s_request_pending = s_request_on = false;
    s_request_strength = 0;
    s_request_vblank = 0;
    pad_ext_frame_end();
    frame_jogcon_reset();
}
