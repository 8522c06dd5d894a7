// The frame loop's dynamic-resolution sample: once per vblank under OpenGL, how busy the frame was,
// a hold for unsteady moments, and the level of the controller in use carried into the renderer.
#pragma once

#include <cstdint>

extern "C" {

// pacing_wait_ticks: the frame loop's running total of pacing waits; period_ms: the pacing period.
void dynres_vblank_sample(uint64_t pacing_wait_ticks, double period_ms);
// Forgets the previous sample; tests reset the sampler through it.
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

// The generated frames shown at the previous sample (the first total of gl_renderer_frame_gen_costs)
// and whether some were shown that no sample charged yet.
struct DynresGenCosts {
    uint64_t generated = 0;
    int shown = 0;
};

// The cost in seconds that a render-thread sample with `frames` finished real frames of `real_s`
// render cost charges the generated frames shown between them: the room they take from the real
// frames' period, given the share of it left to real work (gl_renderer_frame_gen_real_share),
// that is real_s / share - real_s. Only once generated frames were shown (`generated`, the shown
// total now, grew); a sample without a finished real frame leaves them to the next one, an unsteady
// sample drops them.
double dynres_generated_cost(DynresGenCosts* g, uint64_t generated, double real_s, double share, uint64_t frames,
                             int unsteady);

// The frame-generation hold after a render-thread controller sample that moved from level `before`:
// 1 with reason 0 for 0.25 s after a step down, or reason 1 for 0.1 s while a window was over budget
// with a load of real frames alone of at least 1 - margin; 0 for no hold.
int dynres_fg_hold_choice(const DynrtController& rt, int before, int level, int* reason, double* seconds);
