// The rewind browser's host pause loop: the guest stays frozen inside the vertical blank while the
// player steps through the history.
#pragma once

#include <cstdint>

#include "platform/sdl/sdl3.h"

extern "C" {

// Runs while rewind is open; returns when it closes (the process ends when the window is closed).
void rewind_host_pause_loop(void);
// One still frame with the host overlays; the presenter's result (0 when nothing was drawn).
int rewind_pause_present(void);
// Samples back, forward, accept and cancel and hands them to rewind.
void rewind_poll_nav(uint64_t now_ms);

// The events every host loop handles alike: window close (the process ends) and gamepad
// hot-plugging (the player's pad closed and bound again). 1 when the event was one of them.
int host_loop_device_event(const SDL_Event* event);
// The sleep between two turns of a host loop: 8 ms, 1 ms in a headless run.
void host_loop_sleep(void);

// The player's pad as an active-low console word (0xFFFF released) and the left stick's X.
uint16_t host_loop_pad_word(void);
int host_loop_stick_x(void);

}  // extern "C"
