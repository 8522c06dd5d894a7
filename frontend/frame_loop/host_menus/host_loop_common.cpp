// The host loops' shared steps: freeze entry and the resume steps on the way out, device events,
// the pad word, the stick, focus-aware keys and the sleep.
#include "frontend/frame_loop/host_menus/host_loop_common.h"

#include "devices/input/host_input_state.h"
#include "devices/input/pads/jogcon_haptics.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/player_devices.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/host_audio_stream.h"
#include "frontend/frame_loop/presenting/dynres_host.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/host_menus/host_loops.h"
#include "frontend/startup/reports/freeze_dump.h"
#include "runtime/trace/starvation.h"

namespace {

constexpr double kResumeDynresHoldS = 2.0;

const FrameLoopServices& svc() { return *frame_services(); }

// A JogCon effect still playing would go on for the whole freeze.
void stop_jogcon_effect() {
    JogconFfbState& f = input_players()[0].ffb;
    if (f.active && f.haptic.device != nullptr) {
        const JogconHapticBackend backend = psx_jogcon_haptic_backend(&f.haptic);
        if (backend.stop != nullptr) backend.stop(backend.user);
    }
    f.active = false;
    f.last = PsxJogconFfb{0, 0};
}

}  // namespace

void host_loop_enter(int full) {
    psx_local_mouse_begin(frame_window_get(), 0);
    psx_local_mouse_reset();
    freeze_heartbeat_set_paused(1);
    if (full) {
        psx_sdl_audio_set_paused(0, 1);
    } else {
        stop_jogcon_effect();
    }
}

void host_loop_leave(int full) {
    if (full) psx_sdl_audio_set_paused(0, 0);
    freeze_heartbeat_set_paused(0);
    if (full) {
        present_session_reset();
        audio_flush_pending = 1;
        dynres_host().hold_request_s = kResumeDynresHoldS;
    }
    psx_local_mouse_reset();
    savestate_input_guard_arm(host_loop_tick());
}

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

void host_loop_sleep(void) {
    starvation_watchdog_heartbeat();  // a held guest is not a starved one
    SDL_Delay(frame_loop_headless() ? 1 : 8);
}

uint32_t host_loop_tick(void) { return savestate_input_guard_now(); }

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

int host_loop_key_held(SDL_Scancode code) {
    SDL_Window* w = frame_window_get();
    if (w != nullptr && !SDL_WindowHasInputFocus(w)) return 0;
    const Uint8* keys = host_keyboard_state();
    return keys != nullptr && keys[code] != 0 ? 1 : 0;
}
