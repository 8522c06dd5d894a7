// Raster comparison clock: not selectable until its timing is built, so it stays off. Its record is
// kept in the power-on state so that the savestate forms can carry it; the GPU keeps its own field
// bits.
#include "runtime/clock/raster_clock.h"

static RasterState power_on_record(void) {
    RasterState r{};
    r.ticks_left = 3212;
    r.line_count = 263;
    r.vertical_start = 16;
    r.vertical_end = 256;
    r.in_vblank = 1;
    return r;
}

static RasterState s_raster = power_on_record();
static uint32_t s_undelivered = 0;

// Stand-ins until the raster comparison clock is built: never active, no status model, GP1 writes
// and deadline recomputes change nothing.
extern "C" int interrupts_raster_comparison_active(void) { return 0; }
extern "C" int interrupts_raster_status_model_active(void) { return 0; }
extern "C" void interrupts_raster_gp1(uint32_t) {}
extern "C" int interrupts_raster_gpu_status(uint32_t*) { return 0; }
extern "C" void input_route_raster_recompute(void) {}

extern "C" void interrupts_raster_state_get(RasterState* out) {
    if (out != nullptr) *out = s_raster;
}

extern "C" void interrupts_raster_state_set(const RasterState* in) {
    if (in != nullptr) s_raster = *in;
}

extern "C" uint32_t interrupts_raster_undelivered(void) { return s_undelivered; }
extern "C" void interrupts_raster_set_undelivered(uint32_t count) { s_undelivered = count; }

extern "C" void interrupts_raster_reset(void) {
    s_raster = power_on_record();
    s_undelivered = 0;
}
