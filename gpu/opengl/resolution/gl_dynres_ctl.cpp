// The resolution controller: load is the emulation thread's busy share of each frame budget,
// judged over windows of about half a second; ineffective down steps are undone and blocked.
#include <algorithm>

#include "gpu/opengl/resolution/gl_dynres_ctl.h"
#include "gpu/opengl/resolution/gl_dynres_model.h"

namespace {

using namespace dynres_model;

void discard_window(DynresController* c) {
    if (c->win_samples > 0) ++c->held_windows;
    c->win_budget = c->win_busy = c->win_interval = 0.0;
    c->win_samples = c->win_late = 0;
    c->prev_load = -1.0;
    c->headroom = 0.0;
    c->up_ready = 0;
    c->verify_pending = 0;
}

void record_step(DynresController* c, int to, int down, double load) {
    c->verify_pending = 1;
    c->verify_from = c->level;
    c->verify_to = to;
    c->verify_windows = 0;
    c->verify_down = down;
    c->verify_load_before = load;
    c->verify_predicted = predict(c->share, c->level, to, load);
}

void step_down(DynresController* c, const char* reason, double now, double load) {
    const int a = c->level;
    int target = c->floor;
    for (int t = a - 1; t > c->floor; --t) {
        if (predict(c->share, a, t, load) <= c->p.down_target_load) {
            target = t;
            break;
        }
    }
    relapse(c, a, now, c->p.relapse_window, c->p.up_block_max);
    record_step(c, target, 1, load);
    c->level = target;
    c->last_change = c->last_down = now;
    c->last_change_up = 0;
    c->headroom = 0.0;
    c->up_ready = 0;
    c->prev_load = -1.0;
    ++c->downs;
    set_reason(c, reason, now);
}

void step_up(DynresController* c, int to, double now, double load) {
    record_step(c, to, 0, load);
    c->level = to;
    c->last_up_into[to] = now;
    c->last_change = now;
    c->last_change_up = 1;
    c->headroom = 0.0;
    c->up_ready = 0;
    c->prev_load = -1.0;
    ++c->ups;
    set_reason(c, "headroom", now);
}

int close_window(DynresController* c, double now) {
    const DynresParams& p = c->p;
    const double budget_sum = c->win_budget;
    const double load = c->win_busy / c->win_budget;
    c->load = load;
    c->vblank_hz = c->win_interval > 0.0 ? c->win_samples / c->win_interval : 0.0;
    c->late = c->win_late;
    c->measured = 1;
    ++c->windows;
    c->win_budget = c->win_busy = c->win_interval = 0.0;
    c->win_samples = c->win_late = 0;

    bool skip = false;
    if (c->verify_pending) {
        if (++c->verify_windows < 2) {
            skip = true;
        } else {
            c->verify_pending = 0;
            const double before = c->verify_load_before, predicted = c->verify_predicted;
            if (c->verify_down && predicted < before && before - load < p.effect_fraction * (before - predicted)) {
                block_downs(c, now, p.down_block, p.down_block_max, p.down_block_reset);
                c->undo_level = c->verify_from;
                c->undo_at = now + p.undo_delay;
                set_reason(c, "down step did not lower the load (not resolution-bound)", now);
            } else {
                learn_share(c, load, p.share_rate);
            }
        }
    }
    if (c->undo_level != 0) {
        if (now < c->undo_at) {
            skip = true;
        } else {
            const int u = std::clamp(c->undo_level, c->floor, c->ceiling);
            c->undo_level = 0;
            if (u != c->level) {
                ++c->undos;
                c->level = u;
                c->last_change = now;
                c->last_change_up = 1;
                c->prev_load = -1.0;
                c->headroom = 0.0;
                c->up_ready = 0;
                set_reason(c, "undo", now);
                return c->level;
            }
        }
    }
    forgive(c, now, p.forgive_time, p.up_block);
    const double prev = c->prev_load;
    c->prev_load = load;
    if (skip) return c->level;

    const bool over = (load >= p.busy_load && c->late >= p.late_min) || (load > p.sustained_load && prev > p.sustained_load);
    if (over) {
        c->headroom = 0.0;
        c->up_ready = 0;
        if (c->level > c->floor && now >= c->down_blocked_until &&
            (now - c->last_down >= p.down_spacing || c->late >= p.late_burst))
            step_down(c, c->late < p.late_min ? "busy for two windows" : "busy with late frames", now, load);
        return c->level;
    }
    if (c->level >= c->ceiling) {
        c->headroom = 0.0;
        c->up_ready = 0;
        return c->level;
    }
    gather_headroom(c, c->late > 0, load, p.up_target_load, budget_sum);
    c->up_ready = may_step_up(c, p.headroom_time, c->last_change_up ? p.up_after_up : p.up_after_down, now);
    return c->level;
}

}  // namespace

extern "C" {

void dynres_default_params(DynresParams* out) {
    if (out == nullptr) return;
    *out = DynresParams{0.5, 1.1, 4.0, 1.0, 0.9, 2, 0.92, 0.8, 2.0, 6, 0.3, 1.0, 30.0,
                        480.0, 300.0, 0.75, 3.0, 3.0, 5.0, 10.0, 10.0, 160.0, 60.0, 0.6, 0.3, 0.004};
}

void dynres_init(DynresController* c, const DynresParams* params, int floor, int ceiling, int start) {
    start_controller(c, params, dynres_default_params, floor, ceiling, start);
    c->prev_load = -1.0;
    c->step_cost = c->p.initial_step_cost;
    c->last_reason = "start";
}

int dynres_sample(DynresController* c, const DynresSample* s, double now) {
    if (leave_out(c, s, now, discard_window)) return c->level;
    if (s->interval > c->p.gap_factor * s->budget) {
        dynres_hold(c, now, c->p.gap_hold);
        set_reason(c, "gap", now);
        return c->level;
    }
    const double busy = std::max(s->busy, 0.0);
    if (c->up_ready && s->budget - busy >= c->step_cost && c->level < c->ceiling) {
        step_up(c, c->level + 1, now, c->load);
        return c->level;
    }
    c->win_budget += s->budget;
    c->win_busy += busy;
    c->win_interval += s->interval;
    ++c->win_samples;
    if (s->interval > c->p.late_factor * s->budget) ++c->win_late;
    if (c->win_budget >= c->p.window_length - 1e-9) return close_window(c, now);
    return c->level;
}

void dynres_hold(DynresController* c, double now, double seconds) {
    hold(c, now, seconds, discard_window);
}

int dynres_force(DynresController* c, int n) {
    if (n > 0) c->undo_level = 0;
    return force(c, n, discard_window);
}

void dynres_note_step_cost(DynresController* c, double seconds) {
    if (seconds > 0.0) c->step_cost += 0.3 * (seconds - c->step_cost);
}

double dynres_up_blocked_s(const DynresController* c, int n, double now) {
    return blocked_left(c->up_blocked_until, n, now);
}

double dynres_predict(const DynresController* c, int from, int to, double load) {
    return predict(c->share, from, to, load);
}

}  // extern "C"
