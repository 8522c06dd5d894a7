// The per-present GPU and CPU timing of the OpenGL presents, written into the performance ring.
#pragma once

// Bracket every present, also a skipped one (kind 0 VRAM present, 1 wide present). Timing runs only
// while the renderer's GPU timers are on; records are written three presents late, so no present
// waits for a query result.
void gl_perf_present_enter(void);
void gl_perf_present_exit(int kind);
// Forgets every slot (the timers were made or deleted).
void gl_perf_present_reset(void);
// The slot timing the frame now being drawn (0..3).
int gl_perf_present_slot(void);
