// The render-thread controller: load is the render thread's cost per finished frame against the
// budget, with back-pressure on the emulation thread; guest-bound windows never step down, a fast
// descent can skip levels after abrupt changes, and two ineffective down steps are undone.
#include <algorithm>

#include "gpu/opengl/resolution/gl_dynres_ctl.h"
#include "gpu/opengl/resolution/gl_dynres_model.h"

namespace {

using namespace dynres_model;

void clear_sums(DynrtController* c) {
    c->win_budget = c->win_interval = c->win_cost = c->win_wait = c->win_generated = 0.0;
    c->win_samples = c->win_frames = 0;
}

void discard_window(DynrtController* c) {
    if (c->win_samples > 0) ++c->held_windows;
    clear_sums(c);
    c->over_count = 0;
    c->headroom = 0.0;
    c->verify_pending = 0;
}

void rt_step(DynrtController* c, int target, int down, const char* reason, double now, double load, double bp) {
    c->verify_pending = 1;
    c->verify_from = c->level;
    c->verify_to = target;
    c->verify_windows = 0;
    c->verify_down = down;
    c->verify_load_before = load;
    c->verify_predicted = predict(c->share, c->level, target, load);
    c->verify_bp_before = bp;
    if (down) {
        relapse(c, c->level, now, c->p.relapse_window, c->p.up_block_max);
        c->last_down = now;
        ++c->downs;
    } else {
        c->last_up_into[target] = now;
        ++c->ups;
    }
    c->level = target;
    c->last_change = now;
    c->over_count = 0;
    c->headroom = 0.0;
    set_reason(c, reason, now);
}

// Verification of the last step; 1 when it undid two ineffective down steps (the level is final).
int verify(DynrtController* c, double now, double load, double bp, bool* skip) {
    const DynrtParams& p = c->p;
    if (!c->verify_pending) return 0;
    if (++c->verify_windows < 2) {
        *skip = true;
        return 0;
    }
    c->verify_pending = 0;
    const double before = c->verify_load_before, predicted = c->verify_predicted;
    if (c->verify_down && predicted < before) {
        const bool cleared = bp < p.bp_idle && c->verify_bp_before >= p.bp_over;
        if (before - load < p.effect_fraction * (before - predicted) && !cleared) {
            c->descent_armed = 0;
            if (!c->strike) {
                c->strike = 1;
                c->strike_level = c->verify_from;
                c->strike_time = now;
                set_reason(c, "down step removed less than predicted (one strike)", now);
            } else {
                block_downs(c, now, p.down_block, p.down_block_max, p.down_block_reset);
                c->strike = 0;
                const int back = std::clamp(std::max(c->strike_level, c->verify_from), c->floor, c->ceiling);
                if (back != c->level) {
                    ++c->undos;
                    c->last_change = now;
                }
                c->level = back;
                c->over_count = 0;
                c->headroom = 0.0;
                set_reason(c, "two down steps did not lower the cost: undone, down steps blocked", now);
                return 1;
            }
        } else {
            c->strike = 0;
            learn_share(c, load, p.share_rate);
        }
    } else {
        learn_share(c, load, p.share_rate);
    }
    return 0;
}

int rt_close_window(DynrtController* c, double now) {
    const DynrtParams& p = c->p;
    ++c->windows;
    const double budget = c->win_budget, interval = c->win_interval, cost = c->win_cost, wait = c->win_wait;
    const double generated = c->win_generated;
    const int samples = c->win_samples, frames = c->win_frames;
    clear_sums(c);
    if (frames == 0 || frames < p.thin_fraction * samples) {
        ++c->thin_windows;
        c->over_count = 0;
        c->headroom = 0.0;
        c->verify_pending = 0;
        return c->level;
    }
    const double mean_budget = budget / samples;
    const double per_frame = cost / frames;
    const double load = per_frame / mean_budget;
    const double bp = interval > 0.0 ? wait / interval : 0.0;
    c->load = load;
    c->bp_share = bp;
    c->guest_hz = interval > 0.0 ? samples / interval : 0.0;
    c->load_plain = ((cost - generated) / frames) / mean_budget;
    c->measured = 1;

    if (c->descent_armed && !c->descent_deadline_set) {
        c->descent_deadline = now + p.descent_window;
        c->descent_deadline_set = 1;
    } else if (c->descent_armed && now > c->descent_deadline) {
        c->descent_armed = 0;
    }
    const double mean_interval = interval / samples;
    c->guest_bound = 0;
    if (bp < p.bp_idle && mean_interval > p.guest_interval_factor * mean_budget) {
        c->guest_bound = per_frame < p.guest_cost_factor * mean_interval ? 1 : 0;
        if (c->guest_bound) ++c->guest_bound_windows;
    }
    // Checked before every verification, so that a strike never pairs with a step long after it.
    if (c->strike && now - c->strike_time > p.strike_expiry) c->strike = 0;
    bool skip = false;
    if (verify(c, now, load, bp, &skip)) return c->level;
    forgive(c, now, p.forgive_time, p.up_block);
    if (skip) return c->level;

    c->over = !c->guest_bound && (load >= 1.0 - p.margin || bp >= p.bp_over) ? 1 : 0;
    if (c->over) {
        c->headroom = 0.0;
        ++c->over_count;
        const bool strong = bp >= p.bp_over || load >= p.strong_load;
        if (c->level <= c->floor) {
            set_reason(c, "over budget at the floor", now);
            return c->level;
        }
        if (now < c->down_blocked_until) return c->level;
        if (!strong && c->over_count < p.over_windows) return c->level;
        int target = c->level - 1;
        const char* reason = bp >= p.bp_over ? "queue full (render thread behind)"
                             : strong        ? "render cost over the interval"
                                             : "render cost over budget";
        if (c->descent_armed) {
            if (load >= p.strong_load || c->over_count >= 2) {
                const int d = dynrt_descent_target(c, c->level, load);
                if (d < c->level - 1) {
                    target = d;
                    ++c->fast_downs;
                    reason = "fast descent (predicted from area)";
                }
            }
            c->descent_used = 1;
        }
        rt_step(c, target, 1, reason, now, load, bp);
        return c->level;
    }
    c->over_count = 0;
    if (c->descent_used) c->descent_armed = 0;
    if (c->guest_bound) set_reason(c, "guest-bound (no step)", now);
    if (c->level >= c->ceiling) {
        c->headroom = 0.0;
        return c->level;
    }
    gather_headroom(c, bp >= p.bp_idle, load, p.up_target_load, budget);
    if (may_step_up(c, p.headroom_time, p.up_spacing, now)) {
        c->descent_armed = 0;
        rt_step(c, c->level + 1, 0, "headroom", now, load, bp);
    }
    return c->level;
}

}  // namespace

extern "C" {

void dynrt_default_params(DynrtParams* out) {
    if (out == nullptr) return;
    *out = DynrtParams{0.25, 0.15, 2,    1.0,   0.05,  0.01, 1.03, 0.9, 0.7,  3.0,  2.0, 0.3, 20.0, 320.0,
                       300.0, 2.0, 10.0, 10.0, 160.0, 60.0, 0.8,  0.3, 4.0, 1.0, 0.5, 6.0, 0.78};
}

void dynrt_init(DynrtController* c, const DynrtParams* params, int floor, int ceiling, int start) {
    start_controller(c, params, dynrt_default_params, floor, ceiling, start);
    c->descent_armed = c->p.descent_window > 0.0 ? 1 : 0;
    c->last_reason = "start";
}

int dynrt_sample(DynrtController* c, const DynrtSample* s, double now) {
    if (leave_out(c, s, now, discard_window)) return c->level;
    if (s->interval - std::max(s->wait, 0.0) > c->p.gap_factor * s->budget) {
        hold(c, now, c->p.gap_hold, discard_window);
        set_reason(c, "gap", now);
        return c->level;
    }
    c->win_budget += s->budget;
    c->win_interval += s->interval;
    ++c->win_samples;
    if (s->frames >= 1 && s->render_cost >= 0.0) {
        c->win_frames += s->frames;
        c->win_cost += s->render_cost;
        c->win_generated += std::min(std::max(s->generated_cost, 0.0), s->render_cost);
    }
    if (s->wait > 0.0) c->win_wait += s->wait;
    if (c->win_budget >= c->p.window_length - 1e-9) return rt_close_window(c, now);
    return c->level;
}

void dynrt_hold(DynrtController* c, double now, double seconds) {
    hold(c, now, seconds, discard_window);
}

int dynrt_force(DynrtController* c, int n) {
    return force(c, n, discard_window);
}

double dynrt_up_blocked_s(const DynrtController* c, int n, double now) {
    return blocked_left(c->up_blocked_until, n, now);
}

double dynrt_predict(const DynrtController* c, int from, int to, double load) {
    return predict(c->share, from, to, load);
}

void dynrt_arm_descent(DynrtController* c) {
    if (c->p.descent_window <= 0.0) return;
    c->descent_armed = 1;
    c->descent_used = 0;
    c->descent_deadline_set = 0;
}

int dynrt_descent_target(const DynrtController* c, int from, double load) {
    for (int i = from - 1; i > c->floor; --i)
        if (load * i * i / (double(from) * from) <= c->p.descent_load) return i;
    return std::min(c->floor, from);
}

}  // extern "C"
