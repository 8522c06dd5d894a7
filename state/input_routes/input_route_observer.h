// Observer of a routed run: proves frame by frame that the pads received exactly the route's input
// and leaves a capture folder (PSX_INPUT_ROUTE_CAPTURE_DIR) with running digests, checkpoint rows,
// PNG pictures and a completion record. Any violation ends the process with status 3.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/cpu_state.h"

extern "C" {

// Starts an observation of `frames` input frames: 1 started (or nothing to observe), 0 refused.
int input_route_observer_init(uint32_t frames);
int input_route_observer_dualshock_init(uint32_t frames);
int input_route_observer_two_digital_init(uint32_t frames);

// Digital port 1: the word handed over, then what the pad delivered.
void input_route_observer_input(uint16_t buttons);
void input_route_observer_applied(uint16_t buttons, int connected, int analog_mode);
// Port 2 of a two-pad route.
void input_route_observer_port2_input(uint16_t buttons);
void input_route_observer_port2_applied(uint16_t buttons, int connected, int analog_mode);
// DualShock port 1; sticks pack b0..b3 (hand-over) or the pad's s0..s3 (delivery) low byte first.
void input_route_observer_source_frame(uint64_t frame);
void input_route_observer_dualshock_input(uint16_t buttons, uint32_t sticks, uint8_t analog);
void input_route_observer_dualshock_applied(uint16_t buttons, uint32_t sticks, int port2_ok, int config_capable,
                                            int analog_mode);

// The per-frame step before the next input.
void input_route_observer_boundary(uint32_t route_frame, uint64_t runtime_frame);
void input_route_observer_set_end(uint32_t frame);
void input_route_observer_resume(uint32_t frame);
// The frame at which a terminal-return observation stopped, else 0.
uint32_t input_route_observer_terminal_frame(void);
// A new file in the capture folder, created exclusively; null when it cannot be had.
FILE* input_route_observer_output(const char* name);

// Observer checkpoints do not exist in this product.
int input_route_observer_checkpoint_active(void);
int input_route_observer_checkpoint_save(void);
int input_route_observer_checkpoint_prepare(void);

// Release capture at admission: 1 capturing or nothing to capture, 0 refused.
int release_capture_begin(const char* route_path, uint32_t frames, int dualshock);
void release_capture_at_exit(void);
// The observer runs (it may end the process) between these marks.
void input_route_observer_mark_running(int running);
// Where the exit reporter records the exit origin.
void input_route_observer_set_exit_origin_sink(const char* (*sink)(const char* origin));

// What the rows and exports read from the areas above: the guest CPU (null when none) and the
// debug server's watched RAM writes of the given RAM offsets.
struct InputRouteObserverHooks {
    const CPUState* (*cpu)(void);
    void (*dump_watched_writes)(FILE* out, const uint32_t* offsets, uint32_t count);
};
// Copies the record; null clears it.
void input_route_observer_set_hooks(const InputRouteObserverHooks* hooks);

}  // extern "C"

// Not started, no sink, no hooks (tests).
void input_route_observer_reset(void);
