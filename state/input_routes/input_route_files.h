// Readers of the single-port route files: PSXRTI1 (digital buttons) and PSXRTI2 (DualShock), one
// record per frame, merged into steps of equal input.
#pragma once

#include <cstdint>
#include <cstdio>

#include "state/input_routes/input_route_records.h"

extern "C" {

// Read a whole route from `file` into `steps` (room for at least 65,536). Null on success with the
// step and frame counts set; otherwise the reason, and both counts 0.
const char* input_route_read(FILE* file, InputRouteStep* steps, uint32_t* step_count, uint32_t* frame_count);
const char* input_dualshock_route_read(FILE* file, InputDualshockStep* steps, uint32_t* step_count,
                                       uint32_t* frame_count);

}  // extern "C"

constexpr uint32_t kInputRouteReaderSteps = 65536;
