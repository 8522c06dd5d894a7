// Services of the frame-generation machinery (planner, cost models, generators) that the switches
// and the capture call.
#pragma once

// 1 when generated frames can be made at all; the switch refuses to turn on otherwise.
int fg_generation_available(void);
// Releases the generation surfaces and the real-frame surface (with a context; else nothing).
void fg_surfaces_free(void);
// Releases the depth-reprojection resources (with a context; else nothing).
void rp_free(void);
// Vblanks of the current real frame, and the measured costs of one generated frame and one swap in
// seconds (0 while none is known); written on the render thread.
int fg_flip_vblanks(void);
double fg_generated_cost_s(void);
double fg_swap_cost_s(void);
