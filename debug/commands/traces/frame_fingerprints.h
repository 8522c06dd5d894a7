// Frame fingerprints: a ring of per-frame accumulator values and the guest cycle count.
#pragma once

#include <cstdint>

// Appends the entry of `frame` (the frame number after the one just ended).
void debug_fingerprint_record(uint32_t frame);
// A savestate was loaded: a reset armed by "frame_fingerprint" takes effect once.
void debug_fingerprint_note_load(void);
// Empty ring, accumulators at their reset values, nothing armed (tests).
void debug_fingerprint_reset(void);
