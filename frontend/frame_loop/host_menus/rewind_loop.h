// The rewind browser's host pause loop: the guest stays frozen inside the vertical blank while the
// player steps through the history.
#pragma once

#include <cstdint>

extern "C" {

// Runs while rewind is open, answering the debug server every turn; returns when it closes (the
// process ends when the window is closed or a stop is requested).
void rewind_host_pause_loop(void);
// One still frame with the host overlays; the presenter's result (0 when nothing was drawn).
int rewind_pause_present(void);
// Samples back, forward, accept and cancel and hands them to rewind.
void rewind_poll_nav(uint64_t now_ms);

}  // extern "C"
