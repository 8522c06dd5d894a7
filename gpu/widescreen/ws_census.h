// Primitive census: GP0 execution records every drawing packet while it is on (gp0_execute.h);
// these read the ring back.
#pragma once

#include <cstdint>

extern "C" {

// Records written since start (the ring keeps the newest 2,097,152).
uint64_t gpu_ws_census_seq(void);
// Writes the records of frames [first, last] as CSV: the rows written, 0 when nothing was ever
// recorded (no file is made), -1 when the file cannot be opened.
int64_t gpu_ws_census_dump(uint32_t first_frame, uint32_t last_frame, const char* path);

}  // extern "C"
