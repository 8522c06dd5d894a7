// The runtime menu loop and the host pause loop: events, the menu's pad navigation, the still
// present and the sleep while the guest is held; and the reset of the presentation history.
#include "frontend/frame_loop/host_menus/host_loops.h"

#include <chrono>

#include "devices/input/host_input_sink.h"
#include "devices/input/host_input_state.h"
#include "devices/input/host_pause.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/pad_capture.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "frontend/frame_loop/telemetry/frame_report.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/netplay_present.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/host_loop_common.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/input/hotkey_pads.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/host_menus/rewind_loop.h"
#include "frontend/frame_loop/host_menus/runtime_menu.h"
#include "frontend/startup/shutdown.h"
#include "gpu/gpu_registers.h"

namespace {

enum { BACK = 1, UP = 2, DOWN = 3, LEFT = 4, RIGHT = 5, ACCEPT = 6 };

const FrameLoopServices& svc() { return *frame_services(); }

SDL_Gamepad* player_pad() { return svc().player_gamepad ? svc().player_gamepad() : nullptr; }

int key_code(int32_t key) {
    switch (key) {
        case SDLK_BACKSPACE:
        case SDLK_ESCAPE:
            return BACK;
        case SDLK_RETURN:
        case SDLK_SPACE:
            return ACCEPT;
        case SDLK_UP:
            return UP;
        case SDLK_DOWN:
            return DOWN;
        case SDLK_LEFT:
            return LEFT;
        case SDLK_RIGHT:
            return RIGHT;
        default:
            return 0;
    }
}

// The menu's events; true when there was one.
bool runtime_menu_events() {
    SDL_Event e;
    bool any = false;
    while (SDL_PollEvent(&e)) {
        any = true;
        if (e.type == SDL_EVENT_QUIT) psx_runtime_menu_close();
        if (host_loop_device_event(&e) || e.type != SDL_EVENT_KEY_DOWN) continue;
        const int32_t key = sdl_event_key(e), scancode = sdl_event_scancode(e);
        const uint32_t mods = sdl_event_mod(e);
        if (!sdl_event_repeat(e) && (host_keymap_match_event(HOST_KEY_RUNTIME_MENU, key, scancode, mods) ||
                                     host_keymap_match_event(HOST_KEY_OPEN_LAUNCHER, key, scancode, mods))) {
            psx_runtime_menu_close();
        } else if (const int code = key_code(key); code != 0) {
            psx_runtime_menu_input(code, sdl_event_repeat(e) ? 1 : 0);
        }
    }
    return any;
}

// While the player does nothing, the held picture (with the menu over it) is drawn four times a
// second instead of at the loop's rate.
constexpr auto kMenuBusyWindow = std::chrono::milliseconds(1000);
constexpr auto kMenuIdlePresent = std::chrono::milliseconds(250);

// The menu's gamepad buttons with their codes, each sent once per press.
constexpr struct {
    SDL_GamepadButton button;
    int code;
} kMenuButtons[] = {
    {SDL_GAMEPAD_BUTTON_EAST, BACK},       {SDL_GAMEPAD_BUTTON_DPAD_UP, UP},
    {SDL_GAMEPAD_BUTTON_DPAD_DOWN, DOWN},  {SDL_GAMEPAD_BUTTON_DPAD_LEFT, LEFT},
    {SDL_GAMEPAD_BUTTON_DPAD_RIGHT, RIGHT}, {SDL_GAMEPAD_BUTTON_SOUTH, ACCEPT},
};
constexpr int kMenuButtonCount = sizeof kMenuButtons / sizeof kMenuButtons[0];

bool chord_held(SDL_Gamepad* pad) {
    return pad != nullptr && host_gamepad_button(pad, SDL_GAMEPAD_BUTTON_BACK) &&
           host_gamepad_button(pad, SDL_GAMEPAD_BUTTON_LEFT_STICK);
}

}  // namespace

void runtime_menu_host_loop(void) {
    if (!psx_runtime_menu_is_open()) return;
    host_loop_enter(1);
    const bool headless = frame_loop_headless() != 0;
    bool held[kMenuButtonCount] = {};
    SDL_Gamepad* pad = player_pad();
    for (int i = 0; i < kMenuButtonCount && pad != nullptr; ++i) held[i] = host_gamepad_button(pad, kMenuButtons[i].button);
    // A chord still held from opening the menu does not close it.
    bool chord_before = chord_held(pad);
    auto last_activity = std::chrono::steady_clock::now();
    auto last_present = last_activity - kMenuIdlePresent;
    while (psx_runtime_menu_is_open()) {
        // As in the other host loops: a stop request is taken here, and the debug server is served
        // while the guest is held.
        psx_leave_on_stop_request();
        if (svc().debug_server_serve) svc().debug_server_serve();
        const auto now = std::chrono::steady_clock::now();
        if (!headless && runtime_menu_events()) last_activity = now;
        pad = player_pad();
        if (pad == nullptr) {
            for (bool& h : held) h = false;
            chord_before = false;
        } else {
            if (host_gamepad_button(pad, SDL_GAMEPAD_BUTTON_BACK)) {
                const bool stick = host_gamepad_button(pad, SDL_GAMEPAD_BUTTON_LEFT_STICK);
                if (stick && !chord_before) psx_runtime_menu_close();
                chord_before = stick;
            } else {
                chord_before = false;
            }
            for (int i = 0; i < kMenuButtonCount && psx_runtime_menu_is_open(); ++i) {
                const bool down = host_gamepad_button(pad, kMenuButtons[i].button);
                if (down != held[i]) last_activity = now;
                if (down && !held[i]) psx_runtime_menu_input(kMenuButtons[i].code, 0);
                held[i] = down;
            }
        }
        // A headless run with a hidden OpenGL context still presents the menu.
        const bool busy = now - last_activity < kMenuBusyWindow || host_osd_needs_present() != 0;
        if ((!headless || presentation_state().hidden_opengl) && (busy || now - last_present >= kMenuIdlePresent)) {
            rewind_pause_present();
            last_present = now;
        }
        host_loop_sleep();
    }
    frame_menu_combination_set_held(chord_held(player_pad()) ? 1 : 0);
    host_loop_leave(1);
}

void host_pause_loop(void) {
    if (psx_host_pause_depth() <= 0) return;
    host_loop_enter(1);
    const bool headless = frame_loop_headless() != 0;
    auto last_activity = std::chrono::steady_clock::now();
    auto last_present = last_activity - kMenuIdlePresent;
    while (psx_host_pause_depth() > 0) {
        // A stop (a debug "quit", a signal) is taken here, before the debug server is served again.
        psx_leave_on_stop_request();
        const auto now = std::chrono::steady_clock::now();
        SDL_Event e;
        while (!headless && SDL_PollEvent(&e)) {
            last_activity = now;
            psx_local_mouse_event(&e);
            const bool press = e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_MOUSEBUTTONDOWN;
            if (press && steam_desktop_echo_guard()) continue;
            if (psx_host_input_sink_dispatch(&e)) continue;
            host_loop_device_event(&e);
        }
        if (svc().host_pause_service) svc().host_pause_service();
        // A pause the debug server pushed is popped only by its next request.
        if (svc().debug_server_serve) svc().debug_server_serve();
        const bool busy = now - last_activity < kMenuBusyWindow || host_osd_needs_present() != 0;
        if (!headless && (busy || now - last_present >= kMenuIdlePresent)) {
            rewind_pause_present();
            last_present = now;
        }
        host_loop_sleep();
    }
    host_loop_leave(1);
}

void present_session_reset(void) {
    present_session_clear();
    netplay_fmv_divider_reset();
    fps_telemetry_clear();
    *frame_loop_pacer() = 0;
    gpu_vblank_clear_deferred_present();
    smooth_60_reset();
}
