// Rewind's configuration: PSX_REWIND, PSX_REWIND_INTERVAL, PSX_REWIND_FMV_INTERVAL and
// PSX_REWIND_DEPTH, snapped to the allowed intervals and depths.
#include "state/rewind_config.h"

#include <cstdlib>

#include "runtime/env_switch.h"

namespace {

constexpr uint32_t kIntervals[] = {1, 4, 8, 12, 15};
constexpr uint32_t kDepths[] = {50, 100, 150, 200};
constexpr uint32_t kDefaultInterval = 15;
constexpr uint32_t kDefaultFmvInterval = 4;
constexpr uint32_t kDefaultDepth = 50;

RewindConfig s_config = {};
bool s_decided = false;

template <size_t N>
uint32_t nearest(const uint32_t (&allowed)[N], uint32_t value) {
    uint32_t best = allowed[0];
    for (uint32_t a : allowed) {
        const uint32_t d = a > value ? a - value : value - a;
        const uint32_t db = best > value ? best - value : value - best;
        if (d < db) best = a;  // strictly nearer: a tie keeps the smaller, listed first
    }
    return best;
}

// The variable as a number, or false when unset or empty.
bool env_number(const char* name, long* value) {
    const char* text = env_switch_text(name);
    if (text == nullptr || text[0] == '\0') return false;
    *value = std::atol(text);
    return true;
}

// 0 and 1 give 1; negative values and values above high give high.
uint32_t clamp_frames(long v, uint32_t high) {
    if (v < 0 || v > long(high)) return high;
    return v <= 1 ? 1u : uint32_t(v);
}

void decide() {
    s_config.wanted = env_switch_on("PSX_REWIND");
    long v = 0;
    const uint32_t interval = env_number("PSX_REWIND_INTERVAL", &v) ? clamp_frames(v, 60) : kDefaultInterval;
    s_config.interval = rewind_snap_interval(interval);
    s_config.fmv_interval = env_number("PSX_REWIND_FMV_INTERVAL", &v) ? clamp_frames(v, 16) : kDefaultFmvInterval;
    uint32_t depth = kDefaultDepth;
    if (env_number("PSX_REWIND_DEPTH", &v)) {
        // Negative values count as too large (200), 0..4 as 4.
        depth = v < 0 || v > 200 ? 200u : v < 5 ? 4u : uint32_t(v);
    }
    s_config.depth = rewind_snap_depth(depth);
    s_decided = true;
}

}  // namespace

uint32_t rewind_snap_interval(uint32_t frames) { return nearest(kIntervals, frames); }
uint32_t rewind_snap_depth(uint32_t depth) { return nearest(kDepths, depth); }

const RewindConfig& rewind_config(void) {
    if (!s_decided) decide();
    return s_config;
}

void rewind_config_disable(void) {
    if (!s_decided) decide();
    s_config.wanted = false;
}

void rewind_config_reset(void) {
    s_config = {};
    s_decided = false;
}
