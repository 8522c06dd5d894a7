// The rewind browser's host pause loop, its navigation sampling, and the still present every host
// loop shows while the guest is held.
#include "frontend/frame_loop/host_menus/rewind_loop.h"

#include "devices/input/host_input_state.h"
#include "devices/input/local_mouse_policy.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/host_loop_common.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/startup/shutdown.h"
#include "gpu/backend.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/presenting/gl_present_hold.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/vulkan/vk_services.h"
#include "runtime/clock/host_clock.h"
#include "state/rewind/rewind.h"

namespace {

constexpr uint16_t kCancelMask = HOST_PAD_SELECT | HOST_PAD_R3 | HOST_PAD_CIRCLE;

// Hot-plug, window close and the Rewind key; every event is first shown to the local mouse. Ends
// the keys' turn.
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
    host_keyboard_next_turn();
}

}  // namespace

void rewind_poll_nav(uint64_t now_ms) {
    const uint16_t pad = host_loop_pad_word();
    const int stick = host_loop_stick_x();
    const bool back = !(pad & HOST_PAD_LEFT) || host_loop_key_held(SDL_SCANCODE_LEFT) || stick < -kHostLoopStickEdge;
    const bool forward =
        !(pad & HOST_PAD_RIGHT) || host_loop_key_held(SDL_SCANCODE_RIGHT) || stick > kHostLoopStickEdge;
    const bool accept = !(pad & HOST_PAD_CROSS) || host_loop_key_held(SDL_SCANCODE_RETURN) ||
                        host_loop_key_held(SDL_SCANCODE_SPACE);
    const bool cancel = (pad & kCancelMask) != kCancelMask || host_loop_key_held(SDL_SCANCODE_ESCAPE) ||
                        host_loop_key_held(SDL_SCANCODE_BACKSPACE);
    psx_rewind_nav_held(back, forward, accept, cancel, now_ms);
}

// OpenGL holds the last picture (black when there is none), Vulkan presents black; both draw the
// host overlays themselves. The software presenter: black, the last picture again, the overlays.
int rewind_pause_present(void) {
    psx_rewind_present_tick(psx_host_mono_ms());
    if (gr_backend() == GR_BACKEND_OPENGL) {
        gl_renderer_set_interpolation_suspended(1);
        if (gl_renderer_present_hold_last() == 0) gl_renderer_present_blank();
        return 1;
    }
    if (gr_backend() == GR_BACKEND_VULKAN) {
        vk_renderer_present_blank();
        return 1;
    }
    SDL_Renderer* renderer = frame_sdl_renderer();
    if (renderer == nullptr) return 0;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_Rect source, target;
    if (frame_sdl_texture() != nullptr && present_last_rects(&source, &target)) {
        psx_sdl_render_copy(renderer, frame_sdl_texture(), &source, &target);
    }
    software_present_with_telemetry(renderer);
    return 1;
}

void rewind_host_pause_loop(void) {
    host_loop_enter(0);
    const bool headless = frame_loop_headless() != 0;
    const FrameLoopServices& services = *frame_services();
    while (psx_rewind_is_open()) {
        // A stop (a debug "quit", a signal) is taken here, before the debug server is served again.
        psx_leave_on_stop_request();
        if (services.debug_server_serve) services.debug_server_serve();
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
    host_loop_leave(0);
}
