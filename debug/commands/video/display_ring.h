// Display ring: the displayed VRAM image of each of the last 64 frames, with its geometry.
#pragma once

#include <cstdint>

constexpr uint32_t kDisplayRingSlots = 64;

// Captures frame `frame` into its slot when the ring is on (PSX_DISPLAY_RING: unset automatic,
// "0..." off, else on; automatic captures while the OpenGL render thread is idle) and no capture
// mark froze it. Only the VRAM rows that differ from the previous capture take new memory (at
// most the 64 MiB of 64 whole copies); a failed allocation leaves the frame out.
void debug_display_ring_capture(uint64_t frame);
// The number of distinct VRAM rows (2 KiB each) the ring holds. Only tests read it: no command
// reports the ring's memory, and the row sharing that bounds it shows nowhere else.
uint32_t debug_display_ring_stored_rows(void);
// The number of valid entries and their lowest and highest frames (0, 0 when none).
int debug_display_ring_span(uint32_t* oldest, uint32_t* newest);
// Every slot invalid and the ring switch decided again at the next capture (tests).
void debug_display_ring_reset(void);
