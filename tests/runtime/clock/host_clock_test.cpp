// Host clock: deadline sleeps, the precise wait on an injected counter, and game-mode detection.
#include <gtest/gtest.h>

#include <string>

#include "runtime/clock/host_clock.h"

namespace host_clock_test {

namespace {

TEST(HostClock, DeadlineSleepLeavesTheLastFractionToSpinning) {
    struct Case {
        uint64_t now, deadline, frequency, cap, expect;
    };
    const uint64_t f = 1000000;  // one tick per microsecond
    const Case cases[] = {
        {0, 250, f, f, 0},          // too close to sleep
        {0, 1000, f, f, 800},
        {0, 301, f, f, 101},
        {0, 300, f, f, 0},
        {500, 400, f, f, 0},        // passed
        {0, 5000000, f, f, 999800}, // never more than one second
        {0, 5000, f, 2000, 1800},   // capped
        {0, 5000, 0, 2000, 0},
        {0, 5000, f, 0, 0},
        {0, 3000, 3000000, 3000000, 800},  // 3 ticks per microsecond
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psx_host_deadline_sleep_us(c.now, c.deadline, c.frequency, c.cap), c.expect)
            << c.now << " " << c.deadline << " " << c.frequency << " " << c.cap;
    }
}

// A scripted counter: every read moves it by one tick, every sleep by the time slept.
uint64_t g_counter = 0;
std::vector<uint32_t> g_sleeps;
uint64_t read_counter() { return g_counter++; }
void fake_sleep(uint32_t us) {
    g_sleeps.push_back(us);
    g_counter += us;  // frequency 1 MHz in these tests
}

// The scripted counter with no sleeps recorded; the defaults come back afterwards.
class HostClockWait : public ::testing::Test {
protected:
    void SetUp() override {
        g_sleeps.clear();
        psx_host_set_counter_source(read_counter, fake_sleep);
    }
    void TearDown() override { psx_host_set_counter_source(nullptr, nullptr); }
};

TEST_F(HostClockWait, WaitUntilStopsAtTheCap) {
    g_counter = 1000;
    uint64_t waited = psx_host_wait_until(1000 + 10000, 1000000, 2000);
    EXPECT_GE(waited, 2000u);
    EXPECT_LT(waited, 2000u + 350u);
    ASSERT_FALSE(g_sleeps.empty());
    EXPECT_EQ(g_sleeps[0], 1800u);
    for (uint32_t us : g_sleeps) EXPECT_GT(us, 100u);  // the final stretch spins
    psx_host_set_counter_source(nullptr, nullptr);
}

TEST_F(HostClockWait, WaitUntilReturnsAtOnceWhenNothingToWait) {
    g_counter = 5000;
    EXPECT_EQ(psx_host_wait_until(4000, 1000000, 2000), 0u);
    EXPECT_EQ(psx_host_wait_until(0, 1000000, 2000), 0u);
    EXPECT_EQ(psx_host_wait_until(9000, 0, 2000), 0u);
    EXPECT_EQ(psx_host_wait_until(9000, 1000000, 0), 0u);
    EXPECT_TRUE(g_sleeps.empty());
    psx_host_set_counter_source(nullptr, nullptr);
}

TEST(HostClock, MonotonicMillisecondsDoNotGoBack) {
    uint64_t a = psx_host_mono_ms();
    psx_host_sleep_micros(0);
    psx_host_sleep_ms(0);
    uint64_t b = psx_host_mono_ms();
    EXPECT_GE(b, a);
    EXPECT_EQ(psx_build_idle_wait_configure(), -1);
}

TEST(HostClock, GameModeDecisionOrder) {
    struct Case {
        PsxGameModeEnv env;
        int expect;
        const char* reason;
    };
    const Case cases[] = {
        {{"0", nullptr, nullptr, nullptr, -1}, 0, "PSX_GAME_MODE"},
        {{"00", nullptr, nullptr, nullptr, -1}, 1, "PSX_GAME_MODE"},
        {{"", "gamescope", nullptr, nullptr, -1}, 1, "gamescope session"},
        {{nullptr, "KDE:gamescope-ish", nullptr, nullptr, -1}, 1, "gamescope session"},
        {{nullptr, nullptr, "gamescope-0", nullptr, -1}, 1, "gamescope session"},
        {{nullptr, "gamescope", nullptr, nullptr, 0}, 0, "--no-game-mode"},
        {{"0", nullptr, nullptr, nullptr, 1}, 1, "--game-mode"},
        {{nullptr, nullptr, nullptr, "1", -1}, 1, "Steam gamepad session"},
        {{nullptr, nullptr, nullptr, "1x", -1}, 0, "desktop"},
        {{nullptr, "GNOME", "", nullptr, -1}, 0, "desktop"},
    };
    for (const Case& c : cases) {
        const char* reason = nullptr;
        EXPECT_EQ(psx_game_mode_detect(&c.env, &reason), c.expect) << c.reason;
        EXPECT_STREQ(reason, c.reason);
    }
    const char* reason = nullptr;
    EXPECT_EQ(psx_game_mode_detect(nullptr, &reason), 0);
    EXPECT_STREQ(reason, "no environment");
    EXPECT_EQ(psx_game_mode_detect(&cases[1].env, nullptr), 1);
}

}  // namespace

}  // namespace host_clock_test
