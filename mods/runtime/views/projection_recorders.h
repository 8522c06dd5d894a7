// Projection recorders: every GTE perspective transformation of a real frame recorded with its call
// site, vertices and matrix, paired with the same projection of the frame before, and replayed
// inside a render pass with the matrix blended between the two frames at the pass's fraction.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct PSXProjectionRecorder;

struct PSXProjectionStats {
    uint32_t commands, blended, changed, unmatched, rejected, dropped, replayed;
};

// capacity: records per frame, 1 to 262,144; null outside that or without memory.
PSXProjectionRecorder* psx_projection_create(uint32_t capacity);
void psx_projection_destroy(PSXProjectionRecorder* recorder);
void psx_projection_invalidate(PSXProjectionRecorder* recorder);
// Invalidates every recorder and removes the projection command hook.
void psx_projection_reset_session(void);
// Starts recording the real frame's projections (not during a render pass).
void psx_projection_capture_begin(PSXProjectionRecorder* recorder);
// Ends recording and pairs the frame with the one before (gap 1 to 8 frames, translation limit per
// frame).
void psx_projection_capture_end(PSXProjectionRecorder* recorder, int32_t frame_gap, double max_translation);
// Inside a render pass: repeated projections take the matrix blended at fraction / 65536.
void psx_projection_replay_begin(PSXProjectionRecorder* recorder, uint32_t fraction_q16);
void psx_projection_replay_end(PSXProjectionRecorder* recorder);
void psx_projection_stats(const PSXProjectionRecorder* recorder, PSXProjectionStats* out);
// The GTE's projection hook: 1 when it replaced the rotation and translation for this command.
int psx_projection_command(CPUState* cpu, uint32_t command);

}  // extern "C"
