// Raster comparison clock: the GP1 and GPUSTAT hooks the GPU calls.
#pragma once

#include <cstdint>

extern "C" {

// Every GP1 write; nothing while the clock is off.
void interrupts_raster_gp1(uint32_t word);
// With the status model on, writes GPUSTAT bits 31 and 13 into *out and returns 1; else 0.
int interrupts_raster_gpu_status(uint32_t* out);

}  // extern "C"
