// Display ring: the displayed VRAM image of each of the last 64 frames, with its geometry.
#pragma once

#include <cstdint>

#include "gpu/display.h"

constexpr uint32_t kDisplayRingSlots = 64;

// Captures frame `frame` into its slot when the ring is on (PSX_DISPLAY_RING: unset automatic,
// "0..." off, else on; automatic captures while the OpenGL render thread is idle) and no capture
// mark froze it. The 64 MiB of pixels are allocated on first use; a failed allocation skips the frame.
void debug_display_ring_capture(uint64_t frame);
// The VRAM copy and display of `frame` while its slot holds it; null otherwise.
const uint16_t* debug_display_ring_get(uint64_t frame, GpuDisplayInfo* display);
// The number of valid entries and their lowest and highest frames (0, 0 when none).
int debug_display_ring_span(uint32_t* oldest, uint32_t* newest);
// Every slot invalid and the ring switch decided again at the next capture (tests).
void debug_display_ring_reset(void);
