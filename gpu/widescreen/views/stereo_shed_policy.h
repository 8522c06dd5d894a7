// Stereo shed policy: whether the coming stereo pair may reuse the previous one because pairs take
// longer than their time budget, in streaks bounded in count and time with a full probe pair in
// between. A plain record owned by the caller; times in milliseconds of the caller's clock.
#pragma once

#include <cstdint>

extern "C" {

struct StereoShedPolicy {
    int32_t enabled;
    double budget_ms;
    double probe_ms;
    uint32_t max_streak;
    double hysteresis;
    double avg_ms;
    int32_t shedding;
    int32_t probe_pending;
    uint32_t streak_sheds;
    uint64_t streak_start;
    uint64_t last_full_pair;
    int32_t has_full_pair;
    uint64_t pairs_noted;
    uint64_t total_sheds;
};

// A null record changes nothing and answers 0.
void stereo_shed_policy_init(StereoShedPolicy* p);
// PSX_STEREO_SHED, PSX_STEREO_SHED_PROBE_MS (10..5000), PSX_STEREO_SHED_MAX_STREAK (1..240) and
// PSX_STEREO_SHED_HYSTERESIS (0.5..1); unset variables leave their fields.
void stereo_shed_policy_configure_from_env(StereoShedPolicy* p);
void stereo_shed_policy_set_budget(StereoShedPolicy* p, double ms);
// Clears the average and the streak; keeps the configuration, the last full pair and the sheds.
void stereo_shed_policy_reset(StereoShedPolicy* p);
// 1 when the coming pair may be shed; 0 when it must be drawn (a probe among them).
int stereo_shed_policy_should_shed(StereoShedPolicy* p, uint64_t now);
void stereo_shed_policy_note_pair(StereoShedPolicy* p, uint64_t now, int full, double ms);
uint32_t stereo_shed_policy_streak_sheds(const StereoShedPolicy* p);
uint32_t stereo_shed_policy_streak_ms(const StereoShedPolicy* p, uint64_t now);
double stereo_shed_policy_avg_ms(const StereoShedPolicy* p);
uint64_t stereo_shed_policy_pair_age_ms(const StereoShedPolicy* p, uint64_t now);

}  // extern "C"
