// Services of the frame-generation machinery (planner, cost models, generators) that the switches
// and the capture call.
#pragma once

#include <cstdint>

// Releases the generation surfaces and the real-frame surface (with a context; else nothing).
void fg_surfaces_free(void);
// Releases the depth-reprojection resources (with a context; else nothing).
void rp_free(void);
// Vblanks of the current real frame, and the measured costs of one generated frame and one swap in
// seconds (0 while none is known); written on the render thread.
int fg_flip_vblanks(void);
double fg_generated_cost_s(void);
double fg_swap_cost_s(void);

// The guest-late detector that the frame boundary keeps on the emulation thread.
struct FgPacer {
    double expected;  // seconds
    uint32_t started;
};
// A guest frame ending at `now_s`: 1 when it came later than `slack_s` after it was expected.
int fg_pace_note(FgPacer* pacer, double now_s, double period_s, double slack_s);
// The frame-generation present step of ring operations 31 and 32 on the render thread, after the drop
// decision (`behind`: the ordinary rule would drop this present). 1 when it took the present over (it
// showed or held the picture itself, or skipped a duplicate); 0 leaves it to the ordinary present.
int fg_present_step(int op, const void* payload, int behind);
