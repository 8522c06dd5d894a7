// Observer of a replayed input route: told what each frame fed the pads and what they held, it
// decides where the route ends and writes its findings into its output folder.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

// Where the observer's output files go (empty: no output can be opened).
void input_route_observer_set_output_folder(const char* folder);
// An output file of the observer, opened for writing; null when it cannot be had.
FILE* input_route_observer_open_output(const char* name);

// Set-up for a route of `frames` frames: digital port 1 or a DualShock on port 1.
// 1 ready, 0 refused.
int input_route_observer_init(uint32_t frames);
int input_route_observer_dualshock_init(uint32_t frames);

// What the pads held for the previous frame.
void input_route_observer_applied(uint16_t buttons, int connected, int pad_type);
void input_route_observer_dualshock_applied(uint16_t buttons, uint32_t sticks, int port2_ok, int config_capable,
                                            int pad_type);
// A frame boundary: route frames delivered so far and the frame counter.
void input_route_observer_boundary(uint64_t consumed, uint64_t frame);
// Non-zero once the route reached its terminal frame.
int input_route_observer_terminal_frame(void);
// The input fed for the coming frame.
void input_route_observer_input(uint16_t buttons);
void input_route_observer_source_frame(uint64_t frame);
void input_route_observer_dualshock_input(uint16_t buttons, uint32_t sticks, uint8_t analog);
// The route was moved to another frame.
void input_route_observer_resume(void);

}  // extern "C"
