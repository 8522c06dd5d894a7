// Rewind's configuration: PSX_REWIND, PSX_REWIND_INTERVAL, PSX_REWIND_FMV_INTERVAL and
// PSX_REWIND_DEPTH over the player's settings, snapped to the allowed intervals and depths.
#include "state/rewind/rewind_config.h"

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

// The player's settings, as the front end hands them over before configuring.
struct RewindSettings {
    bool enabled = false;
    uint32_t interval = kDefaultInterval;
    uint32_t depth = kDefaultDepth;
};
RewindSettings s_settings;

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

// PSX_REWIND set and not empty.
const char* rewind_switch() {
    const char* text = env_switch_text("PSX_REWIND");
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

uint32_t non_negative(int32_t n) { return n < 0 ? 0u : uint32_t(n); }

void decide() {
    const char* on = rewind_switch();
    s_config.wanted = on != nullptr ? on[0] != '0' : s_settings.enabled;
    long v = 0;
    const uint32_t interval = env_number("PSX_REWIND_INTERVAL", &v) ? clamp_frames(v, 60) : s_settings.interval;
    s_config.interval = rewind_snap_interval(interval);
    s_config.fmv_interval = env_number("PSX_REWIND_FMV_INTERVAL", &v) ? clamp_frames(v, 16) : kDefaultFmvInterval;
    uint32_t depth = s_settings.depth;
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
    s_settings = RewindSettings{};
}

void psx_rewind_set_enabled(int on) {
    s_settings.enabled = on != 0;
    if (s_decided && rewind_switch() == nullptr) s_config.wanted = s_settings.enabled;
}

void psx_rewind_set_depth(int32_t n) {
    s_settings.depth = rewind_snap_depth(non_negative(n));
    long v = 0;
    if (s_decided && !env_number("PSX_REWIND_DEPTH", &v)) s_config.depth = s_settings.depth;
}

void psx_rewind_set_interval(int32_t n) {
    s_settings.interval = rewind_snap_interval(non_negative(n));
    if (s_decided) s_config.interval = s_settings.interval;
}
