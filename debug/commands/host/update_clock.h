// Input update clock: replays a digital route at the moments the game polls and accepts the pad,
// logging every decision and ending the process (status 4) at the first inconsistency.
#pragma once

#include <cstdint>

#include "state/input_routes/input_route_files.h"

extern "C" {

// Reads PSX_INPUT_UPDATE_CLOCK and its companion variables for a route; 1 when the clock is off or
// configured, 0 when a setting or file is refused.
int update_configure(const InputRouteStep* steps, uint32_t step_count, uint32_t frame_count);
// The word port `port` answers at this poll (the pad's word unchanged unless the clock is on and
// the port is 0).
uint16_t debug_server_update_poll(int port, uint16_t buttons, int non_digital);
// The clock's next word for a decision taken on `decision_frame` (offset 0 or 1); 0 once failed.
int input_update_poll(uint64_t decision_frame, int offset, uint16_t* word);
// Accepts per-frame context bytes (0 or 1, the first two 0) while tracking is off and not failed.
int input_update_set_contexts(const uint8_t* bytes, uint32_t count);
// Logs the failure, writes the watched-access dump and ends the process with status 4.
[[noreturn]] void update_fail(const char* reason);

}  // extern "C"

// The route preload a replay host drives (debug_server_preload_input_route) reads and opens the
// clock through these three.
bool update_clock_on(void);
// The configured frame limit (the observer's frame count).
uint32_t update_clock_frame_limit(void);
// Opens the clock's log "update-clock.jsonl" through the route observer; false when it cannot.
bool update_clock_open_log(void);
// A route frame boundary: fails when not every word was accepted past either frame limit.
void update_clock_watchdog(uint64_t frame);
// Off, nothing configured, log closed (tests).
void update_clock_reset(void);
