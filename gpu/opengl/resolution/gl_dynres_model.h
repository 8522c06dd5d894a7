// What the two dynamic-resolution controllers share: the load model, the relapse back-off, the
// per-level forgiveness, the share learning and the doubling down block.
#pragma once

#include <algorithm>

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

inline double blocked_left(const double* until, int n, double now) {
    return n >= 0 && n <= 32 ? std::max(until[n] - now, 0.0) : 0.0;
}

}  // namespace dynres_model
