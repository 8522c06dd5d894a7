// Raster comparison clock: not built yet, so it is always off and the GPU keeps its own field bits.
#include "runtime/raster_clock.h"

extern "C" void interrupts_raster_gp1(uint32_t) {}
extern "C" int interrupts_raster_gpu_status(uint32_t*) { return 0; }
