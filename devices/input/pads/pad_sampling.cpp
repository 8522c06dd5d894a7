// Per-vblank pad sampling: who owns console port 1 this frame, the local pad into the serial port,
// the neGcon, mouse and GunCon port devices, player 2's pad, the port-2 override and the
// PSX_HOLD_PADS hold.
#include "devices/input/pads/pad_sampling.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "devices/input/host_input_state.h"
#include "devices/input/pads/any_controller.h"
#include "devices/input/pads/controller_policy.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/keybinds.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/pad_apply.h"
#include "devices/input/pads/pad_capture.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/pad_ext_frame.h"
#include "devices/input/pads/player2_input.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "gpu/gpu_registers.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/env_switch.h"

namespace {

double s_carry_x = 0.0;
double s_carry_y = 0.0;
SDL_Cursor* s_crosshair = nullptr;
bool s_crosshair_shown = false;
// The port-2 override drove port 2 last frame. Kept apart from the hold's port count, so a hold
// lasts every frame and a port-2 override leaves port 1 to the sampler.
bool s_port2_override_mark = false;
bool s_hold_read = false;
int s_hold_ports = 0;
unsigned s_hold_words[2] = {0xFFFF, 0xFFFF};

int hook(int (*fn)(void), int absent) { return fn ? fn() : absent; }

bool replay_owns_p1() { return hook(input_host_hooks().replay_owns_p1, 0) != 0; }

void apply_replay_pads() {
    uint16_t buttons = 0xFFFF;
    uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
    const InputHostHooks& h = input_host_hooks();
    if (h.replay_p1_pad) h.replay_p1_pad(&buttons, sticks);
    sio_set_pad_state_slot(1, 0xFFFF);
    sio_set_pad_sticks(1, 0x80, 0x80, 0x80, 0x80);
    sio_set_pad_state_slot(0, buttons);
    sio_set_pad_sticks(0, sticks[0], sticks[1], sticks[2], sticks[3]);
}

const uint8_t kCentred[4] = {0x80, 0x80, 0x80, 0x80};

void note_pad(int slot, uint16_t buttons, const uint8_t sticks[4], int type) {
    const InputHostHooks& h = input_host_hooks();
    if (h.selfcheck_note_pad) h.selfcheck_note_pad(slot, buttons, sticks, type);
}

// A route's digital pad on `port`: buttons, centred sticks, digital type, noted for the self-check.
void apply_route_pad(int port, uint16_t buttons) {
    sio_set_pad_state_slot(port, buttons);
    sio_set_pad_sticks(port, 0x80, 0x80, 0x80, 0x80);
    sio_request_pad_type(port, 0);
    note_pad(port, buttons, kCentred, 0);
}

// Start as the host holds it: the keyboard bindings (with input focus) or the gamepad's button.
int host_holds_start(const PlayerInput& p) {
    if (p.device == PLAYER_DEVICE_KEYBOARD) return (pad_from_keyboard(1) & 0x0008) == 0 ? 1 : 0;
    if (p.device == PLAYER_DEVICE_GAMEPAD && p.gamepad != nullptr) {
        return host_gamepad_button(p.gamepad, SDL_CONTROLLER_BUTTON_START) ? 1 : 0;
    }
    return 0;
}

// The local chain's pad into port 1 (a pad that switches modes by itself keeps its type), noted
// for the self-check and the Start diagnostics.
void apply_local_pad(const PlayerInput& p, const PsxNetPad& pad, bool consumer, uint32_t offline_frame) {
    const InputHostHooks& h = input_host_hooks();
    if (live_pad_mode(0)) {
        psx_pad_update_input(0, &pad);
    } else {
        psx_pad_apply_to_sio(0, &pad);
    }
    note_pad(0, pad.buttons, pad.sticks, pad.type);
    if (consumer && h.start_consumer_note) h.start_consumer_note(0, offline_frame, pad.buttons);
    if (hook(h.start_bisect_enabled, 0) && h.start_bisect_log) {
        const int start = (pad.buttons & 0x0008) == 0 ? 1 : 0;
        const int sio_start = (sio_get_pad_buttons_slot(0) & 0x0008) == 0 ? 1 : 0;
        h.start_bisect_log("offline", offline_frame, host_holds_start(p), start, start, sio_start, 1, 0, 0);
    }
}

void sample_negcon_device(const PlayerInput& p) {
    if (savestate_input_guard_active()) {
        sio_set_negcon_state(0, 0xFFFF, 0x80, 0, 0, 0);
        return;
    }
    const InputHostHooks& h = input_host_hooks();
    uint16_t buttons = 0xFFFF;
    if (p.device == PLAYER_DEVICE_GAMEPAD) {
        const uint32_t ignored = h.suppressed_gamepad_buttons ? h.suppressed_gamepad_buttons() : 0;
        buttons = controller_pad_buttons(controller_map_for(p), p.gamepad, true, p.deadzone, ignored);
    } else if (p.device == PLAYER_DEVICE_KEYBOARD) {
        buttons = pad_from_keyboard(1);
    }
    uint8_t sticks[4];
    // The twist is the left stick's X alone.
    pad_sticks_for(p, 1, input_anti_deadzone(), sticks, true);
    uint8_t rt = 0, lt = 0;
    if (p.device == PLAYER_DEVICE_GAMEPAD && p.gamepad != nullptr) {
        rt = trigger_byte(SDL_GetGamepadAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        lt = trigger_byte(SDL_GetGamepadAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    }
    const uint8_t i = (buttons & 0x4000) ? rt : 255;
    const uint8_t ii = (buttons & 0x8000) ? lt : 255;
    const uint8_t l = (buttons & 0x0400) ? 0 : 255;
    sio_set_negcon_state(0, buttons, sticks[0], i, ii, l);
}

void sample_mouse() {
    const InputHostHooks& h = input_host_hooks();
    const bool captured = hook(h.mouse_captured, 0) != 0;
    int dx = 0, dy = 0;
    const Uint32 mask = SDL_GetRelativeMouseState(&dx, &dy);
    if (!captured) {
        s_carry_x = s_carry_y = 0.0;
        sio_mouse_clear_motion(0);
        sio_set_mouse_buttons(0, 0, 0);
        return;
    }
    const double s = h.mouse_sensitivity ? h.mouse_sensitivity() : 1.0;
    const double fx = s * dx + s_carry_x;
    const double fy = s * dy + s_carry_y;
    const int cx = int(std::trunc(fx));
    const int cy = int(std::trunc(fy));
    s_carry_x = fx - cx;
    s_carry_y = fy - cy;
    sio_mouse_add_motion(0, cx, cy);
    sio_set_mouse_buttons(0, (mask & SDL_BUTTON_LMASK) ? 1 : 0, (mask & SDL_BUTTON_RMASK) ? 1 : 0);
}

void show_crosshair(bool wanted) {
    if (wanted == s_crosshair_shown) return;
    if (wanted) {
        if (s_crosshair == nullptr) s_crosshair = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
        if (s_crosshair != nullptr) SDL_SetCursor(s_crosshair);
    } else {
        SDL_SetCursor(SDL_GetDefaultCursor());
    }
    s_crosshair_shown = wanted;
}

void sample_guncon(SDL_Window* window) {
    const InputHostHooks& h = input_host_hooks();
    if (hook(h.guncon_blocked, 0) || !SDL_WindowHasInputFocus(window) || hook(h.netplay_active, 0)) {
        show_crosshair(false);
        sio_set_guncon_state(0, 0xFFFF, 1, 10);
        return;
    }
    const bool captured = hook(h.mouse_captured, 0) != 0;
    show_crosshair(!captured);
    if (captured) {
        sio_set_guncon_state(0, 0xFFFF, 1, 10);
        return;
    }
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    const uint8_t* keys = host_keyboard_state();
    const bool trigger = psx_keybinds_guncon_held(keys, 0);
    const bool a = psx_keybinds_guncon_held(keys, 1);
    const bool b = psx_keybinds_guncon_held(keys, 2);
    const bool no_light = psx_keybinds_guncon_held(keys, 3);
    const bool offscreen = psx_keybinds_guncon_held(keys, 4);
    uint16_t buttons = 0xFFFF;
    if (trigger || offscreen) buttons &= uint16_t(~0x2000);
    if (a) buttons &= uint16_t(~0x0008);
    if (b) buttons &= uint16_t(~0x4000);
    int w = 0, hgt = 0;
    SDL_GetWindowSize(window, &w, &hgt);
    int aspect_a = 4, aspect_b = 3;
    if (h.display_aspect) h.display_aspect(&aspect_a, &aspect_b);
    if (aspect_a < 1 || aspect_b < 1) aspect_a = 4, aspect_b = 3;
    int pw, ph;
    if (hgt >= aspect_b * w / aspect_a) {
        pw = w;
        ph = aspect_b * w / aspect_a;
    } else {
        pw = aspect_a * hgt / aspect_b;
        ph = hgt;
    }
    uint16_t x = 1, y = 10;
    if (pw > 0 && ph > 0 && !no_light && !offscreen) {
        const int ox = (w - pw) / 2, oy = (hgt - ph) / 2;
        uint32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0, r1 = 0, r2 = 0;
        gpu_get_crtc_debug(&x1, &x2, &y1, &y2, &r1, &r2);
        guncon_map_pointer(double(mx - ox) / pw, double(my - oy) / ph, x1, x2, y1, y2, psx_video_timing_is_pal(), &x,
                           &y);
    }
    sio_set_guncon_state(0, buttons, x, y);
}

}  // namespace

extern "C" void apply_input_override_to_sio(int word) {
    const InputHostHooks& h = input_host_hooks();
    if (h.input_route_release_dualshock && h.input_route_release_dualshock(word)) return;
    if (hook(h.input_route_owns_ports, 0)) {
        apply_route_pad(0, uint16_t(word & 0xFFFF));
        uint16_t port2 = 0xFFFF;
        if (h.input_route_release_port2 && h.input_route_release_port2(&port2)) {
            // The route's second pad must answer on port 2.
            sio_set_pad_connected(1, 1);
            apply_route_pad(1, port2);
        }
        return;
    }
    if (replay_owns_p1()) {
        apply_replay_pads();
        return;
    }
    const uint16_t buttons = uint16_t(word & 0xFFFF);
    sio_set_pad_state_slot(0, buttons);
    const PlayerInput& p = input_players()[0];
    int mode = p.pad_mode;
    if (p.device == PLAYER_DEVICE_NONE && dev_any_input_enabled()) mode = PAD_MODE_ANALOG;
    const bool dpad_active = (buttons & 0x00F0) != 0x00F0;
    mode = controller_policy_ask(0, mode, false, dpad_active, buttons, kCentred);
    uint8_t x = 0x80, y = 0x80;
    if (mode == PAD_MODE_ANALOG) {
        // The d-pad drives the left stick; Right beats Left and Down beats Up.
        if (!(buttons & 0x0020)) x = 0xFF;
        else if (!(buttons & 0x0080)) x = 0x00;
        if (!(buttons & 0x0040)) y = 0xFF;
        else if (!(buttons & 0x0010)) y = 0x00;
    }
    sio_set_pad_sticks(0, x, y, 0x80, 0x80);
    const int type = p.is_wheel ? 2 : mode == PAD_MODE_ANALOG ? 1 : 0;
    sio_request_pad_type(0, type);
    const uint8_t sticks[4] = {x, y, 0x80, 0x80};
    note_pad(0, buttons, sticks, type);
}

extern "C" int pad_port_swap_refused(void) {
    const InputHostHooks& h = input_host_hooks();
    return sio_get_multitap() || hook(h.selfcheck_input_locked, 0) || mod_controller_source_present(0) ||
                   mod_controller_source_present(1)
               ? 1
               : 0;
}

extern "C" void sample_pad_into_sio(int override_word) {
    const InputHostHooks& h = input_host_hooks();
    if (replay_owns_p1()) {
        apply_replay_pads();
        return;
    }
    const bool swap = hook(h.port_swap_setting, 0) && !hook(h.netplay_active, 0) && !pad_port_swap_refused();
    sio_set_pads_swapped(swap ? 1 : 0);
    if (override_word >= 0) {
        psx_local_mouse_reset();
        apply_input_override_to_sio(override_word);
        return;
    }
    const int mash = h.selfcheck_mash_override ? h.selfcheck_mash_override() : -1;
    if (mash >= 0) {
        psx_local_mouse_reset();
        apply_input_override_to_sio(mash);
        return;
    }
    const bool consumer = hook(h.start_consumer_enabled, 0) != 0;
    const uint32_t offline_frame = consumer && h.start_consumer_offline_frame ? h.start_consumer_offline_frame() : 0;
    const PlayerInput& p = input_players()[0];
    if (sio_get_port_device(0) == 2) {
        sample_negcon_device(p);
    } else {
        PsxNetPad pad;
        if (pad_ext_frame_resolve(&pad)) apply_local_pad(p, pad, consumer, offline_frame);
    }
    SDL_Window* window = h.game_window ? h.game_window() : nullptr;
    if (p.device == PLAYER_DEVICE_MOUSE) sample_mouse();
    if (p.device == PLAYER_DEVICE_GUNCON && window != nullptr) sample_guncon(window);
    sample_player2_into_sio();
}

extern "C" void sample_headless_pad_into_sio(int override_word) {
    if (replay_owns_p1()) {
        apply_replay_pads();
        return;
    }
    const InputHostHooks& h = input_host_hooks();
    const int word = override_word >= 0 ? override_word : h.selfcheck_mash_override ? h.selfcheck_mash_override() : -1;
    if (word >= 0) {
        apply_input_override_to_sio(word);
        return;
    }
    sio_set_pad_state_slot(0, 0xFFFF);
    sio_set_pad_state_slot(1, 0xFFFF);
}

extern "C" void apply_input_override_port(int word) {
    if (word >= 0) {
        s_port2_override_mark = true;
        if (!sio_get_pad_connected(1)) {
            sio_set_pad_connected(1, 1);
            sio_set_pad_analog(1, 0, 0x80, 0x80, 0x80, 0x80);
        }
        sio_set_pad_state_slot(1, uint16_t(word & 0xFFFF));
        return;
    }
    if (s_port2_override_mark) sio_set_pad_state_slot(1, 0xFFFF);
    s_port2_override_mark = false;
}

extern "C" void env_pad_hold_apply(void) {
    if (!s_hold_read) {
        s_hold_read = true;
        const char* value = env_switch_text("PSX_HOLD_PADS");
        if (value != nullptr) {
            const int fields = std::sscanf(value, "%x,%x", &s_hold_words[0], &s_hold_words[1]);
            s_hold_ports = fields > 0 ? fields : 0;
            if (s_hold_ports > 0) std::printf("psxzorv: PSX_HOLD_PADS %d port(s)\n", s_hold_ports);
        }
    }
    if (replay_owns_p1() || s_hold_ports == 0) return;
    sio_set_pad_state_slot(0, uint16_t(s_hold_words[0] & 0xFFFF));
    if (s_hold_ports >= 2) {
        sio_set_pad_connected(1, 1);
        sio_set_pad_state_slot(1, uint16_t(s_hold_words[1] & 0xFFFF));
    }
}

extern "C" int hotkey_shortcut_down(int index, int binding) {
    SDL_Gamepad* pad = input_players()[0].gamepad;
    if (binding <= 0 || binding == 1000 || pad == nullptr) return 0;
    const bool back = host_gamepad_button(pad, SDL_GAMEPAD_BUTTON_BACK);
    if (binding < 100) {
        return binding <= 26 && back && host_gamepad_button(pad, SDL_GamepadButton(binding - 1)) ? 1 : 0;
    }
    if (binding < 1000) {
        if (binding > 111) return 0;
        const int value = SDL_GetGamepadAxis(pad, SDL_GamepadAxis((binding - 100) / 2));
        const bool held = (binding & 1) ? value > 16000 : value < -16000;
        return held && back ? 1 : 0;
    }
    const uint32_t chord = uint32_t(binding - 1000);
    if (chord >> 26) return 0;
    int count = 0;
    for (int b = 0; b < 26; ++b) {
        if (!((chord >> b) & 1u)) continue;
        if (!host_gamepad_button(pad, SDL_GamepadButton(b))) return 0;
        ++count;
    }
    const InputHostHooks& h = input_host_hooks();
    const bool direct = index >= 0 && h.direct_shortcut && h.direct_shortcut(index);
    return count == 1 && !direct && !back ? 0 : 1;
}

extern "C" void guncon_map_pointer(double u, double v, uint32_t x1, uint32_t x2, uint32_t y1, uint32_t y2, int pal,
                                   uint16_t* x, uint16_t* y) {
    uint16_t gx = 1, gy = 10;
    if (u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0) {
        if (x2 <= x1) {
            x1 = pal ? 624 : 600;
            x2 = pal ? 3184 : 3160;
        }
        const double clock = pal ? 53.203425 : 53.693175;
        const double scaled = (double(x1) + double(x2 - x1) * u) * 8.0 / clock;
        const long X = std::clamp(std::lround(scaled), 13L, 65546L);
        gx = uint16_t(X - 11);
        const uint32_t lowest = pal ? 20 : 16;
        const uint32_t limit = pal ? 308 : 256;
        const uint32_t c1 = std::max(y1, lowest);
        const uint32_t c2 = std::min(std::max(y2, lowest), limit);
        uint32_t start = y1, height = c2 - c1;
        if (y2 <= y1 || c1 >= c2) {
            start = lowest;
            height = pal ? 288 : 240;
        }
        gy = uint16_t(start + std::min(uint32_t(std::trunc(height * v)), height - 1));
    }
    if (x) *x = gx;
    if (y) *y = gy;
}

void pad_sampling_reset(void) {
    s_carry_x = s_carry_y = 0.0;
    s_crosshair_shown = false;
    s_port2_override_mark = false;
    s_hold_read = false;
    s_hold_ports = 0;
    s_hold_words[0] = s_hold_words[1] = 0xFFFF;
}
