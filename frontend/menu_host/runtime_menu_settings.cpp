// The fallback runtime menu's host table: window mode, window scale and volume of the live window
// and output, applied at once on the emulation thread.
#include "frontend/menu_host/runtime_menu_settings.h"

#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/presenting/window_fullscreen.h"
#include "frontend/menu_host/menu_host.h"

namespace {

enum { CODE_FULLSCREEN = 0, CODE_WINDOW_SCALE = 1, CODE_VOLUME = 2 };

}  // namespace

extern "C" {

const PsxRuntimeMenuHost kRuntimeMenuHost = {nullptr, runtime_menu_setting_get, runtime_menu_setting_set,
                                             runtime_menu_setting_enabled};

int runtime_menu_setting_get(void*, int code, int* out) {
    if (out == nullptr) return 0;
    switch (code) {
        case CODE_FULLSCREEN:
            *out = presentation_state().window_mode;
            return 1;
        case CODE_WINDOW_SCALE:
            *out = menu_host_window_scale(frame_window_get());
            return 1;
        case CODE_VOLUME:
            *out = host_volume_get();
            return 1;
        default:
            return 0;
    }
}

int runtime_menu_setting_set(void*, int code, int value) {
    SDL_Window* window = frame_window_get();
    if (code == CODE_FULLSCREEN && value >= 0 && value <= 2) {
        if (psx_window_fullscreen_set(window, nullptr, value) != 0) return 0;
        presentation_state().window_mode = value;
        if (value >= 1) frame_set_fullscreen_mode(value);
        apply_present_cadence();
        return 1;
    }
    if (code == CODE_WINDOW_SCALE && value >= 1 && value <= 4) return menu_host_size_window(window, value);
    if (code == CODE_VOLUME && value >= 0 && value <= 100) {
        host_volume_set(value);
        return 1;
    }
    return 0;
}

int runtime_menu_setting_enabled(void*, int code) {
    SDL_Window* window = frame_window_get();
    return code != CODE_WINDOW_SCALE || window == nullptr ||
                   ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0 &&
                    psx_window_fullscreen_record()->mode == 0)
               ? 1
               : 0;
}

}  // extern "C"
