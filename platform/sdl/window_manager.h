// Whether a window manager looks after a window: without one (a bare X server) nothing acts on
// the fullscreen request SDL sends, and the program places the window itself.
#pragma once

#include "platform/sdl/sdl3.h"

extern "C" {

// 0 when `window` is shown by an X server that no EWMH window manager runs on (its root window
// names no live supporting-WM window); 1 otherwise, other video systems and null included.
int sdl_window_manager_present(SDL_Window* window);

}  // extern "C"
