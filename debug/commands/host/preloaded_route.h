// A recorded input route preloaded before the first frame and played into port 1 under the
// input-route observer.
#pragma once

#include <cstdint>

extern "C" {

// Loads a PSXRTI1, PSXRTI2 or PSXRTI3 file (one pad, or two digital pads) and arms it; 1 armed, 0 refused ("input route rejected: ..." on
// standard error for a rejected file or route). Only at frame 0 with no route loaded.
int debug_server_preload_input_route(const char* path);
// Moves the route to `frame`; 1 moved, 0 when no route is active.
int debug_server_seek_input_route(uint64_t frame);
// Route frames delivered so far.
uint64_t debug_server_input_route_consumed(void);
// With a DualShock route loaded: port 1 gets `buttons` and the sticks and mode button of the last
// query; 1 applied, 0 otherwise.
int debug_server_apply_dualshock_input(uint16_t buttons);

}  // extern "C"

// True while a preloaded route owns port 1 (the observer mode).
bool debug_preloaded_route_observing(void);
// Port 1's word for the coming frame under the preloaded route (one call per frame).
int debug_preloaded_route_port1(void);
// Port 2's word of the current frame under a preloaded two-pad route, else -1.
int debug_preloaded_route_port2(void);
// No route loaded (tests).
void debug_preloaded_route_reset(void);
