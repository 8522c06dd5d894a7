// The frame loop's dynamic-resolution sample: once per vblank under OpenGL, how busy the frame was,
// a hold for unsteady moments, and the level of the controller in use carried into the renderer.
#pragma once

#include <cstdint>

extern "C" {

// pacing_wait_ticks: the frame loop's running total of pacing waits; period_ms: the pacing period.
void dynres_vblank_sample(uint64_t pacing_wait_ticks, double period_ms);
// Forgets the previous sample (a new run, tests).
void dynres_sample_reset(void);

}  // extern "C"

struct DynresSampleInputs {
    int display_off = 0;  // 24-bit or disabled display, or movie output
    int fast_forward = 0;
    int game_started = 0;
    int resim = 0;
    int window_w = 0, window_h = 0;
};

struct DynresHoldChoice {
    const char* reason = "";
    double hold = 0.0;
    int unsteady = 0;
    int entry = 0;
};

// The reason and hold of a sample (precedence of the unsteady moments); first_started: the first
// sample with the game started; resized: the window's pixel size changed; savestate_hold: pending.
DynresHoldChoice dynres_hold_choice(const DynresSampleInputs& in, int first_started, int resized,
                                    double savestate_hold);

struct DynrtController;

// The cost a render-thread sample charges the generated frames: for each of its `frames` real frames
// the part of the `budget` that the planner may use beyond the real-frame share (the share of
// gl_renderer_frame_gen_real_share); 0 with a share of 1, no frames or no budget.
double dynres_generated_cost(double real_share, double budget, uint64_t frames);

// The frame-generation hold after a render-thread controller sample that moved from level `before`:
// 1 with reason 0 for 0.25 s after a step down, or reason 1 for 0.1 s while a window was over budget
// with a load of real frames alone of at least 1 - margin; 0 for no hold.
int dynres_fg_hold_choice(const DynrtController& rt, int before, int level, int* reason, double* seconds);
