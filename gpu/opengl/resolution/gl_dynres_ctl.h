// The dynamic-resolution controllers: plain records fed once per vertical blank with a measurement
// of the frame just finished, answering the level (internal scale 1..32) to use. The resolution
// controller judges the emulation thread's busy share; the render-thread controller judges the
// render thread's cost and queue. Pure functions of the record, the sample and the time (seconds).
#pragma once

#include <cstdint>

extern "C" {

enum { kDynresLevels = 33 };

struct DynresParams {
    double window_length, late_factor, gap_factor, gap_hold, busy_load;
    int32_t late_min;
    double sustained_load, down_target_load, down_spacing;
    int32_t late_burst;
    double effect_fraction, undo_delay, down_block, down_block_max, down_block_reset;
    double up_target_load, headroom_time, up_after_up, up_after_down, relapse_window;
    double up_block, up_block_max, forgive_time, initial_share, share_rate, initial_step_cost;
};

struct DynresSample {
    double budget, interval, busy;
    int32_t discard;
};

struct DynresController {
    DynresParams p;
    int32_t floor, ceiling, level, forced;
    double share, step_cost;
    double win_budget, win_busy, win_interval;
    int32_t win_samples, win_late;
    double load, vblank_hz;
    int32_t late, measured;
    double prev_load;
    double hold_until;
    double headroom;
    int32_t up_ready;
    double last_change, last_down;
    int32_t last_change_up;
    double last_up_into[kDynresLevels], up_blocked_until[kDynresLevels], up_block_len[kDynresLevels];
    double down_blocked_until, down_block_len, last_down_block;
    int32_t verify_pending, verify_from, verify_to, verify_windows, verify_down;
    double verify_load_before, verify_predicted;
    int32_t undo_level;
    double undo_at;
    uint64_t downs, ups, undos, relapses, windows, held_windows;
    const char* last_reason;
    double reason_time;
};

void dynres_default_params(DynresParams* out);
void dynres_init(DynresController* c, const DynresParams* params, int floor, int ceiling, int start);
int dynres_sample(DynresController* c, const DynresSample* sample, double now);
void dynres_hold(DynresController* c, double now, double seconds);
int dynres_force(DynresController* c, int n);
void dynres_note_step_cost(DynresController* c, double seconds);
double dynres_up_blocked_s(const DynresController* c, int n, double now);
double dynres_predict(const DynresController* c, int from, int to, double load);

struct DynrtParams {
    double window_length, margin;
    int32_t over_windows;
    double strong_load, bp_over, bp_idle, guest_interval_factor, guest_cost_factor, up_target_load, headroom_time;
    double up_spacing, effect_fraction, down_block, down_block_max, down_block_reset, strike_expiry;
    double relapse_window, up_block, up_block_max, forgive_time, initial_share, share_rate, gap_factor, gap_hold;
    double thin_fraction, descent_window, descent_load;
};

struct DynrtSample {
    double budget, interval;
    int32_t frames;
    double render_cost, wait;
    int32_t discard;
    double generated_cost;
};

struct DynrtController {
    DynrtParams p;
    int32_t floor, ceiling, level, forced;
    double share;
    double win_budget, win_interval, win_cost, win_wait, win_generated;
    int32_t win_samples, win_frames;
    double load, bp_share, guest_hz, load_plain;
    int32_t measured, guest_bound, over;
    int32_t over_count;
    double hold_until;
    double headroom;
    double last_change, last_down;
    double last_up_into[kDynresLevels], up_blocked_until[kDynresLevels], up_block_len[kDynresLevels];
    double down_blocked_until, down_block_len, last_down_block;
    int32_t verify_pending, verify_from, verify_to, verify_windows, verify_down;
    double verify_load_before, verify_predicted, verify_bp_before;
    int32_t strike, strike_level;
    double strike_time;
    int32_t descent_armed, descent_used, descent_deadline_set;
    double descent_deadline;
    uint64_t downs, ups, undos, relapses, windows, held_windows, guest_bound_windows, thin_windows, fast_downs;
    const char* last_reason;
    double reason_time;
};

void dynrt_default_params(DynrtParams* out);
void dynrt_init(DynrtController* c, const DynrtParams* params, int floor, int ceiling, int start);
int dynrt_sample(DynrtController* c, const DynrtSample* sample, double now);
void dynrt_hold(DynrtController* c, double now, double seconds);
int dynrt_force(DynrtController* c, int n);
double dynrt_up_blocked_s(const DynrtController* c, int n, double now);
double dynrt_predict(const DynrtController* c, int from, int to, double load);
void dynrt_arm_descent(DynrtController* c);
int dynrt_descent_target(const DynrtController* c, int from, double load);

}  // extern "C"
