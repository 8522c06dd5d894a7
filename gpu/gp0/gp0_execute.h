// GP0 command execution: the per-command pre-pass and the dispatch by opcode.
#pragma once

#include <cstddef>

#include <cstdint>

extern "C" {

// Executes the complete command in gp0_cmd_buf.
void gp0_execute_command(void);
// Executes one command without the pre-pass; the result is ignored by callers.
int gp0_dispatch_command(uint32_t opcode);

// One drawing command seen by the primitive census.
struct GpuCensusRecord {
    uint32_t frame;
    uint32_t packet;
    uint16_t scratch[2];  // guest half-words at 0x1F800176 and 0x1F800186
    int16_t x, y;
    int16_t leftmost, rightmost;
    int16_t draw_area_left;
    uint8_t opcode;
    uint8_t tagged;
};

enum { GPU_CENSUS_CAPACITY = 2097152 };

// Switches the primitive census on (non-zero) or off.
void gpu_ws_census_set(int on);
// Tests only: the census off with no records, the trackers and the pre-pass state at rest.
void gp0_execute_reset_for_test(void);
// The census ring (null before first use) and the number of records written so far.
const GpuCensusRecord* gpu_ws_census_view(uint64_t* count);

// Polygons drawn far outside the viewport, per frame.
struct GpuOffscreenTracker {
    uint64_t last_frame;
    uint32_t count;
    uint32_t previous_count;     // the previous frame's count when it directly preceded last_frame
    uint64_t reached_four;       // last frame with 4 or more
    uint64_t consecutive_four;   // last such frame whose predecessor also had 4 or more
};
const GpuOffscreenTracker* gp0_offscreen_tracker(void);

// UI-prepass pass number: -1 outside a prepass, 0 and 1 during its two passes.
int gp0_ui_prepass_pass(void);

}  // extern "C"

static_assert(sizeof(GpuCensusRecord) == 24);
