// Depth of precise geometry: the near limit of depth-tested triangles and the depth counters.
#pragma once

#include <cstdint>

// PSX_PGXP_DEPTH_NEAR (1024.0 when unset or empty): triangles nearer than this are not depth-tested.
float depth_near_limit(void);

struct GlDepthCounters {
    uint64_t tested;
    uint64_t clears;
    uint64_t clears_by_reason[5];
};
GlDepthCounters depth_counters(void);
// Back to the initial state: depth invalid (reason 0), never in use, counters 0.
// Tests reset the depth state through it.
void depth_state_reset(void);
