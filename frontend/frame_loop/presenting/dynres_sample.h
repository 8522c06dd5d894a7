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

// The render thread's generated-frame cost totals at the previous sample, the average cost of one
// generated frame from their last differences, and the cost of generated frames not yet charged.
struct DynresGenCosts {
    uint64_t generated = 0, measured = 0, total_ns = 0;
    double average_s = 0.0;
    double carried_s = 0.0;
};

// The cost in seconds that a render-thread sample with `frames` finished real frames charges the
// generated frames, from the totals of gl_renderer_frame_gen_costs now (shown, measured, ns): the
// frames shown since the previous sample at the average cost of the frames measured since then (or
// the last average when none was). The cost is carried over to the next sample while no real frame
// finished, and dropped on an unsteady sample.
double dynres_generated_cost(DynresGenCosts* g, const uint64_t totals[3], uint64_t frames, int unsteady);

// The frame-generation hold after a render-thread controller sample that moved from level `before`:
// 1 with reason 0 for 0.25 s after a step down, or reason 1 for 0.1 s while a window was over budget
// with a load of real frames alone of at least 1 - margin; 0 for no hold.
int dynres_fg_hold_choice(const DynrtController& rt, int before, int level, int* reason, double* seconds);
