// A window lost to another program: an X window destroyed from outside, or the X connection cut.
#pragma once

#include "platform/sdl/sdl3.h"

extern "C" {

// Watches `window` when SDL shows it through X11 (nothing otherwise): an X error about a window
// or drawable that no longer exists, or about the watched window, marks the window lost instead of
// ending the process, and a cut connection calls `connection_lost`, which must not return. Other
// X errors go to the handler that was installed before.
void sdl_watch_window_loss(SDL_Window* window, void (*connection_lost)(void));
// 1 once such an X error arrived.
int sdl_window_lost(void);

}  // extern "C"
