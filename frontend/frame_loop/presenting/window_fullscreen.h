// The window's fullscreen modes: windowed, desktop fullscreen and exclusive fullscreen, with the
// windowed geometry kept while the window is away from windowed mode.
#pragma once

#include "platform/sdl/sdl3.h"

extern "C" {

struct PsxWindowFullscreen {
    int mode;  // 0 windowed, 1 desktop fullscreen, 2 exclusive fullscreen
    int x, y, width, height;
    int maximized, bordered, resizable, cursor_visible;
};

// Puts the window into `mode` (0..2); `record` null means the window's own record. The same
// mode as now succeeds at once and touches nothing. 0 done, -1 failed (the window is put back as
// it was, and the record's mode is the one the window is in).
int psx_window_fullscreen_set(SDL_Window* window, PsxWindowFullscreen* record, int mode);

// The record used when a caller passes none.
PsxWindowFullscreen* psx_window_fullscreen_record(void);

// The record of a new window: windowed, nothing saved, bordered, resizable, cursor shown.
void psx_window_fullscreen_reset(void);

}  // extern "C"

struct PsxModeChoice {
    int width, height;
    double refresh_hz;
};

// The exclusive mode to ask for: among `modes`, the one of the desktop's size whose refresh is
// closest to `asked_hz` when that is within 0.2 % of it; else -1 (the desktop's closest mode
// stays). `asked_hz` outside 30..1000 gives -1.
int exclusive_refresh_pick(const PsxModeChoice& desktop, const PsxModeChoice* modes, int count, double asked_hz);
