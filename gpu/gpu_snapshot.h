// GPU savestate section: the register image "GPR1", the queue tail "GSQ1" while the timed queue is
// on, and the raster block at the end.
#pragma once

#include <cstdint>

#include "runtime/pst_writer.h"

extern "C" {

enum {
    GPU_SNAP_IMAGE_BYTES = 296,
    GPU_SNAP_QUEUE_BYTES = 236,
    GPU_SNAP_IMAGE_TAG = 0x31525047,  // "GPR1"
    GPU_SNAP_QUEUE_TAG = 0x31515347,  // "GSQ1"
};

// The section size for the current configuration (timed queue, reference model, raster clock).
uint32_t gpu_snapshot_bytes(void);
void gpu_snapshot_write(uint8_t* buffer);
// Nonzero only for a section of the current size whose every field is acceptable; changes nothing.
int gpu_snapshot_validate(const uint8_t* buffer, uint32_t size);
// Validates, then applies; 0 leaves the GPU as it was.
int gpu_snapshot_read(const uint8_t* buffer, uint32_t size);

// The same section for the co-simulation tool.
uint32_t gpu_cosim_snapshot_bytes(void);
void gpu_cosim_snapshot_write(uint8_t* buffer);

// Zeroes bytes 276..287 of a written image (the 24-bit presentation fields) for state digests.
void gpu_snapshot_mask_present_helpers(uint8_t* image, uint32_t size);

// The register image alone. Emit stops with 0 at the first append that does not fit. Parse takes
// the image into the GPU only when it is complete, tagged and in range (0 changes nothing).
int gpu_snap_emit(PstWriter* w);
int gpu_snap_parse(PstReader* r);

// The rest of the section (queue tail, reference model, raster block): checked, and applied too
// when `apply` is set and every check passed.
int gpu_source_tail_read(const uint8_t* buffer, uint32_t size, int apply);

}  // extern "C"
