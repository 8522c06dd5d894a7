// The interpolation history (captured frames, blend phase, schedule, flip tracking) as the
// interpolation settings see it.
#pragma once

#include <cstdint>

struct GlInterpHistoryDiag {
    uint32_t captured;              // frames held for blending
    uint64_t interpolated_presents;
    int32_t flip_interval;          // current guest flip interval in vblanks
    uint64_t frames_captured;       // frames ever captured into the history
    uint64_t stale_presents;        // presents whose guest frame was not new (flip-aware source)
};

// Forgets every captured frame, the schedule, the flip tracking and the pass-generated frame slots.
void interp_history_reset(void);
// Resets so far: a new history starts with each.
uint64_t interp_history_generation(void);
GlInterpHistoryDiag interp_history_diag(void);
