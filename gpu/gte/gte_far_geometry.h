// Far geometry of RTPS/RTPT: the far threshold, suppression of the squeeze, the dome expansion,
// the SZ statistics and the dome probe.
#pragma once

#include <cstdint>

#include "gpu/gte/gte_projection.h"

extern "C" {

// SZ3 at or above the threshold counts as far geometry (900 at start).
void gte_ws_set_far_threshold(int32_t threshold);
int32_t gte_ws_get_far_threshold(void);
// Non-zero exempts far geometry from the aspect squeeze.
void gte_ws_set_suppress(int on);
// The dome ratio is 3 x width over 4 x height, reduced, for a display wider than 4:3 with both sides
// from 1 to 65535, else 1:1.
void gte_ws_set_dome_expand(int32_t on, int32_t width, int32_t height);
// The statistics since the last read (each pointer may be null; the minimum reads 0 when nothing
// was counted); then they restart.
void gte_ws_get_sz_stats(uint32_t* minimum, int32_t* maximum, int32_t* count, uint32_t* far);
// Probe on or off; a limit of 1 or more replaces the probe limit; turning it on clears the table.
void gte_dome_probe(int on, int limit);
// Copies the entries with a non-zero count in table order, at most capacity; returns how many.
int gte_dome_probe_dump(uint32_t* addresses, uint32_t* counts, uint32_t* maxima, int capacity);

}  // extern "C"

namespace PSXZorv::GTE {

// The guest address of the projecting command: RTPS/RTPT do not receive it, so it is always 0.
constexpr uint32_t kProjectionSite = 0;

// The horizontal factor of one vertex, with the aspect factor that applies (1:1 when the aspect
// is off). Counts the vertex in the statistics unless `count` is false; the choice is the same.
Ratio far_x_factor(const Ratio& aspect, uint32_t sz3, bool count);
// Whether the dome expansion or the probe asks for the general RTPS/RTPT path.
bool far_geometry_in_use();
// Records a vertex of the projection site in the probe table when the probe is on.
void dome_probe_note(uint32_t sz3);
// Back to the start-up values.
// Tests reset the far geometry through it.
void far_geometry_reset();

}  // namespace PSXZorv::GTE
