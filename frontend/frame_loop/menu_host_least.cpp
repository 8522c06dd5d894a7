// Stand-in until the in-game menu's host side is built: window mode, window scale and volume read
// from and applied to the live window, presentation and output volume.
#include "frontend/frame_loop/menu_host_least.h"

#include "frontend/frame_loop/event_pump.h"
#include "frontend/frame_loop/frame_window.h"
#include "frontend/frame_loop/host_osd.h"
#include "frontend/frame_loop/present_cadence.h"
#include "frontend/frame_loop/presentation_state.h"

namespace {

enum { CODE_FULLSCREEN = 0, CODE_WINDOW_SCALE = 1, CODE_VOLUME = 2 };

int s_window_width = 0;  // remembered once the menu sized the window

bool windowed(SDL_Window* window) {
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0;
}

// The scale of the remembered width, else of the window's width: (w + 160) / 320, 1..4.
int window_scale(SDL_Window* window) {
    int width = s_window_width;
    if (width <= 0 && window != nullptr) SDL_GetWindowSize(window, &width, nullptr);
    if (width >= 1120) return 4;
    const int scale = (width + 160) / 320;
    return scale < 1 ? 1 : scale;
}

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
            *out = window_scale(frame_window_get());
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
    if (code == CODE_WINDOW_SCALE && value >= 1 && value <= 4) {
        if (!windowed(window)) return 0;
        const PresentationState& p = presentation_state();
        const int aspect_w = p.aspect_w < 1 ? 1 : p.aspect_w;
        const int width = value * 320;
        SDL_SetWindowSize(window, width, width * p.aspect_h / aspect_w);
        s_window_width = width;
        return 1;
    }
    if (code == CODE_VOLUME && value >= 0 && value <= 100) {
        host_volume_set(value);
        return 1;
    }
    return 0;
}

int runtime_menu_setting_enabled(void*, int code) {
    SDL_Window* window = frame_window_get();
    return code != CODE_WINDOW_SCALE || window == nullptr || windowed(window) ? 1 : 0;
}

void menu_host_least_reset(void) { s_window_width = 0; }

}  // extern "C"
