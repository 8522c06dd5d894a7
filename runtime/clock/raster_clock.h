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

// Selects the clock and the GPUSTAT status model (interrupts_init, from the switches); the status
// model needs the clock.
void interrupts_raster_select(int clock, int status_model);
int interrupts_raster_comparison_active(void);
int interrupts_raster_status_model_active(void);
// Every GP1 write; nothing while the clock is off. Ends the process with status 4 when the clock is
// not at the guest cycle or the display mode selects PAL.
void interrupts_raster_gp1(uint32_t word);
// Recomputes the next vertical-blank deadline.
void input_route_raster_recompute(void);
// With the status model on, writes GPUSTAT bits 31 and 13 into *out and returns 1; else 0.
int interrupts_raster_gpu_status(uint32_t* out);
// The next vertical-blank rise as a CPU cycle; all ones for none.
uint64_t interrupts_raster_deadline(void);
// Advances the live clock by n CPU cycles; returns the vertical-blank rises crossed.
uint32_t interrupts_raster_advance(uint32_t cycles);
// Advances any raster record by n CPU cycles; returns the rises crossed.
uint32_t input_route_raster_advance(RasterState* r, uint64_t cycles);
// A savestate load tells whether it carried the raster section; the deadline is derived again.
void interrupts_note_state_load(int has_raster);
int interrupts_raster_state_load_had_section(void);
// Negative control for savestate checks: "raster_fraction", "raster_cycle" or "raster_rises" + 1.
int interrupts_raster_perturb(const char* name);

// The live record and the count of vertical blanks it has not delivered yet.
void interrupts_raster_state_get(RasterState* out);
void interrupts_raster_state_set(const RasterState* in);
uint32_t interrupts_raster_undelivered(void);
void interrupts_raster_set_undelivered(uint32_t count);
// The power-on record and its deadline (part of interrupts_init).
void interrupts_raster_reset(void);

}  // extern "C"

// The clock's record at power-on (interrupts_raster_reset starts the live clock from it).
inline RasterState raster_power_on_record() {
    RasterState r{};
    r.ticks_left = 3212;
    r.line_count = 263;
    r.vertical_start = 16;
    r.vertical_end = 256;
    r.in_vblank = 1;
    return r;
}
