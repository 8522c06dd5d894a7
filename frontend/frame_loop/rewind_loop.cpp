// The rewind browser's host pause loop, its navigation sampling, and what the host loops share:
// the still present, the device events, the pad word and the sleep.
#include "frontend/frame_loop/rewind_loop.h"

#include "devices/input/local_mouse_policy.h"
#include "devices/input/pad_convert.h"
#include "devices/input/player_devices.h"
#include "frontend/frame_loop/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/frame_window.h"
#include "frontend/frame_loop/host_keymap.h"
#include "frontend/frame_loop/host_osd.h"
#include "frontend/frame_loop/present_step.h"
#include "frontend/startup/freeze_dump.h"
#include "runtime/clock/host_clock.h"
#include "state/rewind.h"

namespace {

constexpr int kStickEdge = 16000;
// Active-low bits of the console pad word.
constexpr uint16_t kLeft = 1u << 7, kRight = 1u << 5, kCross = 1u << 14;
constexpr uint16_t kCancelMask = 0x2005;  // Select, R3, Circle

const FrameLoopServices& svc() { return *frame_services(); }

bool window_focused() {
    SDL_Window* w = frame_window_get();
    return w == nullptr || SDL_WindowHasInputFocus(w);
}

bool key_held(SDL_Scancode code) {
    if (!window_focused()) return false;
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    return keys != nullptr && keys[code] != 0;
}

// Hot-plug, window close and the Rewind key; every event is first shown to the local mouse.
void pump_events() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        psx_local_mouse_event(&e);
        if (host_loop_device_event(&e)) continue;
        if (e.type == SDL_EVENT_KEY_DOWN && !sdl_event_repeat(e) &&
            host_keymap_match_event(HOST_KEY_REWIND, sdl_event_key(e), sdl_event_scancode(e), sdl_event_mod(e))) {
            psx_rewind_toggle();
        }
    }
}

}  // namespace

int host_loop_device_event(const SDL_Event* e) {
    switch (e->type) {
        case SDL_EVENT_QUIT:
            host_window_closed();
        case SDL_EVENT_GAMEPAD_ADDED:
            if (svc().refresh_player_devices) svc().refresh_player_devices();
            return 1;
        case SDL_EVENT_GAMEPAD_REMOVED:
            if (svc().close_player) svc().close_player();
            if (svc().refresh_player_devices) svc().refresh_player_devices();
            return 1;
        default:
            return 0;
    }
}

void host_loop_sleep(void) { SDL_Delay(frame_loop_headless() ? 1 : 8); }

uint16_t host_loop_pad_word(void) {
    const int kind = svc().player_device_kind ? svc().player_device_kind() : PLAYER_DEVICE_NONE;
    if (kind == PLAYER_DEVICE_GAMEPAD) {
        const PlayerInput& player = input_players()[0];
        return controller_pad_buttons(controller_map_for(player), player.gamepad, true, player_deadzone(player), 0);
    }
    return kind == PLAYER_DEVICE_KEYBOARD ? pad_from_keyboard(1) : 0xFFFF;
}

int host_loop_stick_x(void) {
    SDL_Gamepad* pad = svc().player_gamepad ? svc().player_gamepad() : nullptr;
    return pad != nullptr ? SDL_GetGamepadAxis(pad, SDL_GamepadAxis(SDL_CONTROLLER_AXIS_LEFTX)) : 0;
}

void rewind_poll_nav(uint64_t now_ms) {
    const uint16_t pad = host_loop_pad_word();
    const int stick = host_loop_stick_x();
    const bool back = !(pad & kLeft) || key_held(SDL_SCANCODE_LEFT) || stick < -kStickEdge;
    const bool forward = !(pad & kRight) || key_held(SDL_SCANCODE_RIGHT) || stick > kStickEdge;
    const bool accept = !(pad & kCross) || key_held(SDL_SCANCODE_RETURN) || key_held(SDL_SCANCODE_SPACE);
    const bool cancel = (pad & kCancelMask) != kCancelMask || key_held(SDL_SCANCODE_ESCAPE) ||
                        key_held(SDL_SCANCODE_BACKSPACE);
    psx_rewind_nav_held(back, forward, accept, cancel, now_ms);
}

// The software presenter: black, the last picture again, the overlays.
int rewind_pause_present(void) {
    psx_rewind_present_tick(psx_host_mono_ms());
    SDL_Renderer* renderer = frame_sdl_renderer();
    if (renderer == nullptr) return 0;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Rect source, target;
    if (frame_sdl_texture() != nullptr && present_last_rects(&source, &target)) {
        psx_sdl_render_copy(renderer, frame_sdl_texture(), &source, &target);
    }
    host_osd_draw_sdl(renderer);
    software_present_with_telemetry(renderer);
    return 1;
}

void rewind_host_pause_loop(void) {
    psx_local_mouse_begin(frame_window_get(), 0);
    psx_local_mouse_reset();
    freeze_heartbeat_set_paused(1);
    const bool headless = frame_loop_headless() != 0;
    while (psx_rewind_is_open()) {
        if (headless) {
            rewind_poll_nav(psx_host_mono_ms());
            host_loop_sleep();
            continue;
        }
        pump_events();
        rewind_poll_nav(psx_host_mono_ms());
        rewind_pause_present();
        host_loop_sleep();
    }
    freeze_heartbeat_set_paused(0);
    psx_local_mouse_reset();
    savestate_input_guard_arm(uint32_t(psx_host_mono_ms()));
}
