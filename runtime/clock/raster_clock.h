// Raster comparison clock: the GP1 and GPUSTAT hooks the GPU calls, and its state record.
#pragma once

#include <cstdint>

extern "C" {

// The clock's state, fields in the order of its 80-byte savestate form.
struct RasterState {
    uint64_t cycle;       // CPU cycle the model has advanced to
    uint64_t rise_cycle;  // CPU cycle of the last vertical-blank rise
    uint32_t fraction;    // sub-tick remainder in 1/65,536 GPU ticks
    uint32_t ticks_left;
    uint32_t phase;       // 1 horizontal blank, 0 active part
    uint32_t alternation;
    uint32_t line;
    uint32_t line_count;
    uint32_t field;
    uint32_t display_mode;
    uint32_t vertical_start;
    uint32_t vertical_end;
    uint32_t in_vblank;
    uint32_t rises;
    uint32_t display_y;
    uint32_t display_line;
    uint32_t vram_line;
    uint32_t interlace_offset;
};

// 1 when the clock is selected; never until its timing is built.
int interrupts_raster_comparison_active(void);
// 1 when the GPUSTAT status model is on; never until the raster comparison clock is built.
int interrupts_raster_status_model_active(void);
// Every GP1 write; nothing while the clock is off.
void interrupts_raster_gp1(uint32_t word);
// With the status model on, writes GPUSTAT bits 31 and 13 into *out and returns 1; else 0.
int interrupts_raster_gpu_status(uint32_t* out);
// Recomputes the next vertical-blank deadline (none while the clock is off).
void input_route_raster_recompute(void);

// The live record and the count of vertical blanks it has not delivered yet.
void interrupts_raster_state_get(RasterState* out);
void interrupts_raster_state_set(const RasterState* in);
uint32_t interrupts_raster_undelivered(void);
void interrupts_raster_set_undelivered(uint32_t count);
// The power-on record (part of interrupts_init).
void interrupts_raster_reset(void);

}  // extern "C"
