// Interrupt and timing savestate forms: the timing section, the raster record and the raster block
// at the end of the GPU section.
#pragma once

#include <cstdint>
#include "runtime/clock/raster_clock.h"

extern "C" {

enum {
    INTERRUPTS_TIMING_WIRE_BYTES = 64,
    INTERRUPTS_RASTER_WIRE_BYTES = 80,
    INTERRUPTS_SOURCE_BLOCK_BYTES = 92,
    INTERRUPTS_SOURCE_MAGIC = 0x31525349,  // "ISR1"
};

// Writers fill a buffer of exactly the form's size and return it; a null buffer gets nothing.
uint8_t* interrupts_timing_wire_write(uint8_t* buffer);
uint8_t* interrupts_raster_wire_write(uint8_t* buffer);
// Writes nothing while the raster clock is off.
uint8_t* interrupts_source_snapshot_write(uint8_t* buffer);

// Timing section: null for a null pointer, a size other than 64 or a field out of range (nothing
// changed); otherwise applies every field and returns `data`.
const uint8_t* interrupts_timing_wire_read(const uint8_t* data, uint32_t size);
// 1 when the section's interrupt cooldown could have been set at guest cycle `cycle`: none, or
// ending at most as far ahead as the runtime ever sets one. 0 also for a malformed section.
int interrupts_timing_wire_fits_cycle(const uint8_t* data, uint32_t size, uint64_t cycle);
// Raster record: 1 when it was valid and applied; 0 leaves the live record unchanged.
int interrupts_raster_wire_read(const uint8_t* data, uint32_t size);
// Any raster record in the same 80-byte form: written, or read and checked (1 when valid; a
// fraction that does not match the cycle is reported on standard error).
void input_route_raster_wire_write(const RasterState* record, uint8_t* out);
int input_route_raster_record_read(const uint8_t* data, RasterState* out);

// The raster block: 92 bytes while the raster clock is on, else 0.
uint32_t interrupts_source_snapshot_bytes(void);
// 1 when the block is acceptable; with `apply` it is then applied, otherwise nothing changes.
int interrupts_source_snapshot_read(const uint8_t* data, uint32_t size, int apply);

// Negative control for savestate checks: "irq_cooldown" pushes the cooldown 1,000,000 cycles past
// now and returns 1; any other or null name returns 0.
int interrupts_timing_perturb(const char* name);

}  // extern "C"
