// PSXRTI3 input routes: the versioned container (28-byte header, tagged extensions, records) read
// into single-port steps.
#pragma once

#include <cstdint>
#include <cstdio>

#include "state/input_route_records.h"

extern "C" {

// Read a PSXRTI3 route from the file's current position into `steps` (room for 131,072): one
// digital pad, or one DualShock. Null on success with both counts set; else the reason, counts 0.
const char* input_route_session_read_v3_digital(FILE* file, InputRouteStep* steps, uint32_t* step_count,
                                                uint32_t* frame_count);
const char* input_route_session_read_v3_dualshock(FILE* file, InputDualshockStep* steps, uint32_t* step_count,
                                                  uint32_t* frame_count);

}  // extern "C"
