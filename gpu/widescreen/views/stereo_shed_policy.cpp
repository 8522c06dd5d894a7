// Stereo shed policy: streaks of shed pairs while the average pair time exceeds the budget, probes
// between streaks, and the average of the pairs drawn.
#include "gpu/widescreen/views/stereo_shed_policy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

uint64_t since(uint64_t now, uint64_t then) { return now > then ? now - then : 0; }

void end_streak(StereoShedPolicy* p) {
    p->shedding = 0;
    p->streak_sheds = 0;
}

// A decimal number from the environment: true with the value, false when unset.
bool env_number(const char* name, double* value) {
    const char* text = std::getenv(name);
    if (text == nullptr) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    *value = end != text && *end == '\0' && std::isfinite(v) ? v : NAN;
    return true;
}

}  // namespace

extern "C" void stereo_shed_policy_init(StereoShedPolicy* p) {
    if (p == nullptr) return;
    *p = StereoShedPolicy{};
    p->enabled = 1;
    p->probe_ms = 250.0;
    p->max_streak = 8;
    p->hysteresis = 0.9;
}

extern "C" void stereo_shed_policy_configure_from_env(StereoShedPolicy* p) {
    if (p == nullptr) return;
    if (const char* on = std::getenv("PSX_STEREO_SHED")) p->enabled = on[0] != '\0' && on[0] != '0' ? 1 : 0;
    double v = 0;
    if (env_number("PSX_STEREO_SHED_PROBE_MS", &v)) p->probe_ms = std::isnan(v) || v < 10 ? 10 : std::min(v, 5000.0);
    if (const char* text = std::getenv("PSX_STEREO_SHED_MAX_STREAK")) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 0);
        const long parsed = end != text && *end == '\0' ? n : 1;
        p->max_streak = uint32_t(std::clamp(parsed, 1L, 240L));
    }
    if (env_number("PSX_STEREO_SHED_HYSTERESIS", &v))
        p->hysteresis = std::isnan(v) || v < 0.5 ? 0.5 : std::min(v, 1.0);
}

extern "C" void stereo_shed_policy_set_budget(StereoShedPolicy* p, double ms) {
    if (p == nullptr) return;
    p->budget_ms = std::isnan(ms) ? 0 : std::max(ms, 0.0);
}

extern "C" void stereo_shed_policy_reset(StereoShedPolicy* p) {
    if (p == nullptr) return;
    p->avg_ms = 0;
    p->shedding = 0;
    p->probe_pending = 0;
    p->streak_sheds = 0;
    p->streak_start = 0;
    p->pairs_noted = 0;
}

extern "C" int stereo_shed_policy_should_shed(StereoShedPolicy* p, uint64_t now) {
    if (p == nullptr || !p->enabled) return 0;
    if (p->avg_ms > p->budget_ms) {
        if (!p->shedding) {
            p->shedding = 1;
            p->streak_sheds = 0;
            p->streak_start = now;
        }
    } else if (p->avg_ms < p->budget_ms * p->hysteresis) {
        end_streak(p);
        return 0;
    } else if (!p->shedding) {
        return 0;
    }
    if (p->streak_sheds < p->max_streak && double(since(now, p->streak_start)) < std::floor(p->probe_ms)) {
        ++p->streak_sheds;
        ++p->total_sheds;
        return 1;
    }
    // A probe: this pair is drawn in full and measured afresh.
    p->probe_pending = 1;
    p->streak_sheds = 0;
    p->streak_start = now;
    return 0;
}

extern "C" void stereo_shed_policy_note_pair(StereoShedPolicy* p, uint64_t now, int full, double ms) {
    if (p == nullptr) return;
    if (!(ms > 0)) ms = 0;
    if (p->probe_pending) {
        p->probe_pending = 0;
        p->avg_ms = ms;
        if (ms <= p->budget_ms) end_streak(p);
    } else {
        p->avg_ms = p->pairs_noted == 0 ? ms : 0.1 * ms + 0.9 * p->avg_ms;
    }
    ++p->pairs_noted;
    if (full) {
        p->last_full_pair = now;
        p->has_full_pair = 1;
    }
}

extern "C" uint32_t stereo_shed_policy_streak_sheds(const StereoShedPolicy* p) {
    return p != nullptr ? p->streak_sheds : 0;
}

extern "C" uint32_t stereo_shed_policy_streak_ms(const StereoShedPolicy* p, uint64_t now) {
    if (p == nullptr || !p->shedding) return 0;
    return uint32_t(std::min<uint64_t>(since(now, p->streak_start), 4294967295ull));
}

extern "C" double stereo_shed_policy_avg_ms(const StereoShedPolicy* p) { return p != nullptr ? p->avg_ms : 0.0; }

extern "C" uint64_t stereo_shed_policy_pair_age_ms(const StereoShedPolicy* p, uint64_t now) {
    return p != nullptr && p->has_full_pair ? since(now, p->last_full_pair) : 0;
}
