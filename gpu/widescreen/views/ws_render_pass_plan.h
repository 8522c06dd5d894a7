// Render-pass planning: the phases of the passes wanted between real frames, the pass-time budget,
// the pass cost model, the picture selection for a present time and the generation slot to write.
#pragma once

#include <cstdint>

extern "C" {

// Filled by the renderer; times in performance-counter ticks.
struct RenderPassPlanInput {
    double source_time;     // next guest source time
    double guest_period;    // guest frame period
    double window_start;    // next present time plus the requested lead
    double present_interval;
    double cost_estimate;   // per pass; 0 before it is measured
    double budget;          // for all passes; negative means unlimited
    uint32_t max_phases;
};

struct RenderPassCostModel {
    double estimate;
    double warm[3];
    uint32_t samples;        // 0..3; the estimate holds above 2
    uint32_t cold_skipped;
    uint32_t plans;          // since the last re-probe
    uint32_t reprobe_every;  // plans; 0 means 30
    double remembered;       // the estimate at the last re-probe
};

// Writes the 16.16 phases of the source times inside [window_start, window_start + interval) that
// the budget allows (at most 16, chosen evenly when fewer fit than are wanted): the count written.
// *wanted gets how many fell inside the window (up to 64).
uint32_t render_pass_plan_phases(const RenderPassPlanInput* input, uint32_t* phases, uint32_t* wanted);
// min(cap, (max(load1, 0) + max(load2, 0)) x min(share, 1)) when cap and share are positive, else 0.
double render_pass_budget(double load1, double load2, double cap, double share);
// A measured pass cost: warm-up takes the median of three, then 0.75 old + 0.25 sample. Cold samples
// are skipped until eight in a row were; negative or non-finite ones are ignored.
void render_pass_cost_add(RenderPassCostModel* model, int cold, double sample);
double render_pass_cost_estimate(const RenderPassCostModel* model);
// Counts a plan after warm-up: 1 when this plan must measure the cost afresh (warm-up restarts).
int render_pass_cost_note_plan(RenderPassCostModel* model);
double render_pass_ema(double old_value, double sample);
// The pictures around time x (in frames) among ascending 16.16 phases: lower and upper index and the
// weight of the upper one; 0 for no phases or (gen forms) x above 4. The hold form never blends.
int render_pass_select(const uint32_t* phases, uint32_t count, double x, uint32_t* lower, uint32_t* upper,
                       float* weight);
int render_pass_gen_select(const uint32_t* phases, uint32_t count, double x, uint32_t* lower, uint32_t* upper,
                           float* weight);
int render_pass_gen_select_mode(const uint32_t* phases, uint32_t count, double x, int hold, uint32_t* lower,
                                uint32_t* upper, float* weight);
// The slot to write next: the first neither in use nor valid, else the oldest other than the one in
// use; -1 for count 0 or when none remains.
int render_pass_generation_write(int in_use, uint32_t valid_mask, const uint64_t* stamps, int count);

}  // extern "C"
