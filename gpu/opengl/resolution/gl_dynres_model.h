// What the two dynamic-resolution controllers share: their start, the load model, the headroom
// towards the next level up, the relapse back-off, the per-level forgiveness, the share learning
// and the doubling down block.
#pragma once

#include <algorithm>
#include <cstring>

namespace dynres_model {

constexpr double kNever = -1e9;

// load x ((1 - s) + s x to² / from²); the load itself unless both levels are at least 1.
inline double predict(double share, int from, int to, double load) {
    if (from < 1 || to < 1) return load;
    const double ratio = double(to) * to / (double(from) * from);
    return load * ((1.0 - share) + share * ratio);
}

// Stepping down out of `level` soon after stepping up into it blocks the way back up, doubling.
template <class C>
void relapse(C* c, int level, double now, double window, double block_max) {
    if (now - c->last_up_into[level] < window) {
        c->up_blocked_until[level] = now + c->up_block_len[level];
        c->up_block_len[level] = std::min(2.0 * c->up_block_len[level], block_max);
        ++c->relapses;
    }
    c->last_up_into[level] = kNever;
}

template <class C>
void forgive(C* c, double now, double forgive_time, double first_block) {
    if (now - c->last_up_into[c->level] >= forgive_time) {
        c->up_block_len[c->level] = first_block;
        c->last_up_into[c->level] = kNever;
    }
}

template <class C>
void learn_share(C* c, double load, double rate) {
    if (c->verify_load_before <= 0.05 || c->verify_from == c->verify_to) return;
    const double area = double(c->verify_to) * c->verify_to / (double(c->verify_from) * c->verify_from);
    const double ratio = std::clamp((load / c->verify_load_before - 1.0) / (area - 1.0), 0.1, 0.95);
    c->share += rate * (ratio - c->share);
}

template <class C>
void block_downs(C* c, double now, double first, double maximum, double reset) {
    const double d = now - c->last_down_block > reset ? first : c->down_block_len;
    c->down_blocked_until = now + d;
    c->down_block_len = std::min(2.0 * d, maximum);
    c->last_down_block = now;
}

template <class C>
void init_tables(C* c, double first_block) {
    for (int i = 0; i < 33; ++i) {
        c->last_up_into[i] = kNever;
        c->up_blocked_until[i] = 0.0;
        c->up_block_len[i] = first_block;
    }
    c->last_change = c->last_down = c->last_down_block = kNever;
}

// Zeroes the controller, takes `params` (the defaults when null) and places the level between a
// floor and a ceiling within 1..32.
template <class C, class P>
void start_controller(C* c, const P* params, void (*defaults)(P*), int floor, int ceiling, int level) {
    std::memset(c, 0, sizeof *c);
    if (params != nullptr)
        c->p = *params;
    else
        defaults(&c->p);
    c->ceiling = std::min(std::max(ceiling, 1), 32);
    c->floor = std::min(std::max(floor, 1), c->ceiling);
    c->level = std::clamp(level, c->floor, c->ceiling);
    c->share = c->p.initial_share;
    c->down_block_len = c->p.down_block;
    init_tables(c, c->p.up_block);
}

// Headroom grows by the window's budget while the next level up is predicted to stay within
// `up_target_load`; a held window or a miss starts it again from 0.
template <class C>
void gather_headroom(C* c, bool held, double load, double up_target_load, double budget) {
    if (held)
        c->headroom = 0.0;
    else if (predict(c->share, c->level, c->level + 1, load) <= up_target_load)
        c->headroom += budget;
    else
        c->headroom = 0.0;
}

// Enough headroom, `spacing` since the last change and the next level up no longer blocked.
template <class C>
bool may_step_up(const C* c, double headroom_time, double spacing, double now) {
    return c->headroom >= headroom_time - 1e-9 && now - c->last_change >= spacing &&
           c->up_blocked_until[c->level + 1] <= now;
}

template <class C>
void set_reason(C* c, const char* reason, double now) {
    c->last_reason = reason;
    c->reason_time = now;
}

// A sample that cannot count: the level is forced, the sample is bad or marked discarded, or it
// falls in a hold (the open window is then dropped through `discard`). True when it is left out.
template <class C, class S>
bool leave_out(C* c, const S* s, double now, void (*discard)(C*)) {
    if (c->forced != 0 || s == nullptr || s->budget <= 0.0) return true;
    if (s->discard) {
        discard(c);
        return true;
    }
    if (now < c->hold_until) {
        if (c->win_samples > 0) discard(c);
        return true;
    }
    return false;
}

// Holds the controller until `now + seconds` at the least and drops the open window.
template <class C>
void hold(C* c, double now, double seconds, void (*discard)(C*)) {
    c->hold_until = std::max(c->hold_until, now + std::max(seconds, 0.0));
    discard(c);
}

// Forces level `n` (clamped), or releases the force when `n` is 0 or less; the level after.
template <class C>
int force(C* c, int n, void (*discard)(C*)) {
    if (n > 0) {
        c->level = c->forced = std::clamp(n, c->floor, c->ceiling);
        c->last_reason = "forced";
    } else {
        c->forced = 0;
        c->last_reason = "force released";
    }
    discard(c);
    return c->level;
}

inline double blocked_left(const double* until, int n, double now) {
    return n >= 0 && n <= 32 ? std::max(until[n] - now, 0.0) : 0.0;
}

}  // namespace dynres_model
