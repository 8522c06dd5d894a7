// The stereo shed policy on a fake millisecond clock: streaks start above the budget, are cut by
// the streak count and by time with a probe, end below the hysteresis or on a probe under budget;
// the average, the environment and the null record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "gpu/widescreen/views/stereo_shed_policy.h"

namespace stereo_shed_policy_test {

namespace {

// The decisions for pairs at `now`, now + step, ... as "1" (shed) or "0" (drawn).
std::string decisions(StereoShedPolicy* p, uint64_t now, uint64_t step, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += stereo_shed_policy_should_shed(p, now + uint64_t(i) * step) ? '1' : '0';
    return out;
}

class ShedPolicy : public ::testing::Test {
protected:
    void SetUp() override {
        stereo_shed_policy_init(&p_);
        stereo_shed_policy_set_budget(&p_, 10);
    }
    void TearDown() override {
        for (const char* name : {"PSX_STEREO_SHED", "PSX_STEREO_SHED_PROBE_MS", "PSX_STEREO_SHED_MAX_STREAK",
                                 "PSX_STEREO_SHED_HYSTERESIS"})
            unsetenv(name);
    }
    StereoShedPolicy p_{};
};

TEST_F(ShedPolicy, AStreakIsCutByItsCountAndProbes) {
    stereo_shed_policy_note_pair(&p_, 0, 1, 20);  // over budget
    EXPECT_EQ(decisions(&p_, 100, 1, 10), "1111111101");
    EXPECT_EQ(p_.total_sheds, 9u);
    EXPECT_EQ(stereo_shed_policy_streak_sheds(&p_), 1u);
}

TEST_F(ShedPolicy, AStreakIsCutByTime) {
    stereo_shed_policy_note_pair(&p_, 0, 1, 20);
    EXPECT_EQ(decisions(&p_, 1000, 100, 4), "1110") << "250 ms: the fourth pair is a probe";
    EXPECT_EQ(p_.probe_pending, 1);
    EXPECT_EQ(stereo_shed_policy_streak_ms(&p_, 1400), 100u);
}

TEST_F(ShedPolicy, AProbeUnderBudgetEndsTheStreak) {
    stereo_shed_policy_note_pair(&p_, 0, 1, 20);
    p_.max_streak = 2;
    EXPECT_EQ(decisions(&p_, 100, 1, 3), "110");
    stereo_shed_policy_note_pair(&p_, 103, 1, 8);  // the probe replaces the average
    EXPECT_EQ(p_.avg_ms, 8);
    EXPECT_EQ(p_.shedding, 0);
    EXPECT_EQ(stereo_shed_policy_streak_ms(&p_, 200), 0u);
    EXPECT_EQ(decisions(&p_, 104, 1, 2), "00") << "8 lies below the budget x 0.9";
}

TEST_F(ShedPolicy, HysteresisHoldsAStreakUntilTheAverageFallsBelowIt) {
    stereo_shed_policy_note_pair(&p_, 0, 1, 20);
    ASSERT_EQ(stereo_shed_policy_should_shed(&p_, 1), 1);
    p_.avg_ms = 9.5;  // under budget, above 10 x 0.9: the streak goes on
    EXPECT_EQ(stereo_shed_policy_should_shed(&p_, 2), 1);
    p_.avg_ms = 8.9;
    EXPECT_EQ(stereo_shed_policy_should_shed(&p_, 3), 0);
    EXPECT_EQ(p_.shedding, 0);
}

TEST_F(ShedPolicy, AverageAndAges) {
    stereo_shed_policy_note_pair(&p_, 50, 1, 20);
    stereo_shed_policy_note_pair(&p_, 60, 0, 10);
    EXPECT_DOUBLE_EQ(stereo_shed_policy_avg_ms(&p_), 19);
    stereo_shed_policy_note_pair(&p_, 70, 0, -5);
    EXPECT_DOUBLE_EQ(stereo_shed_policy_avg_ms(&p_), 17.1);
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(&p_, 80), 30u) << "from the last full pair";
    EXPECT_EQ(stereo_shed_policy_pair_age_ms(&p_, 10), 0u);
    stereo_shed_policy_reset(&p_);
    EXPECT_EQ(p_.avg_ms, 0);
    EXPECT_EQ(p_.has_full_pair, 1) << "kept by a reset";
    stereo_shed_policy_set_budget(&p_, NAN);
    EXPECT_EQ(p_.budget_ms, 0);
    p_.enabled = 0;
    p_.avg_ms = 100;
    EXPECT_EQ(stereo_shed_policy_should_shed(&p_, 1), 0);
}

TEST_F(ShedPolicy, Environment) {
    const struct Row {
        const char* shed;
        const char* probe;
        const char* streak;
        const char* hysteresis;
        int enabled;
        double probe_ms;
        uint32_t max_streak;
        double hysteresis_value;
    } rows[] = {
        {"0", "5", "0x10", "2", 0, 10, 16, 1.0},
        {"1", "9000", "500", "0.2", 1, 5000, 240, 0.5},
        {"", "x", "010", "0.75", 0, 10, 8, 0.75},
    };
    for (const Row& r : rows) {
        stereo_shed_policy_init(&p_);
        setenv("PSX_STEREO_SHED", r.shed, 1);
        setenv("PSX_STEREO_SHED_PROBE_MS", r.probe, 1);
        setenv("PSX_STEREO_SHED_MAX_STREAK", r.streak, 1);
        setenv("PSX_STEREO_SHED_HYSTERESIS", r.hysteresis, 1);
        stereo_shed_policy_configure_from_env(&p_);
        EXPECT_EQ(p_.enabled, r.enabled) << r.shed;
        EXPECT_EQ(p_.probe_ms, r.probe_ms) << r.probe;
        EXPECT_EQ(p_.max_streak, r.max_streak) << r.streak;
        EXPECT_EQ(p_.hysteresis, r.hysteresis_value) << r.hysteresis;
    }
    stereo_shed_policy_init(nullptr);
    EXPECT_EQ(stereo_shed_policy_should_shed(nullptr, 5), 0);
    EXPECT_EQ(stereo_shed_policy_avg_ms(nullptr), 0.0);
}

}  // namespace

}  // namespace stereo_shed_policy_test
