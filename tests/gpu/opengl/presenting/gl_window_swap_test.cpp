// The window swap's vsync watchdog, swap-gap histogram and swap-time average.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gpu/opengl/presenting/gl_window_swap.h"
#include "runtime/clock/host_clock.h"

namespace gl_window_swap_test {

namespace {

class GlWindowSwap : public ::testing::Test {
protected:
    void SetUp() override { swap_state_reset(); }
    void TearDown() override { swap_state_reset(); }
};

TEST_F(GlWindowSwap, ThirdSlowSwapWithVsyncTurnsItOffOnce) {
    const struct {
        const char* name;
        std::vector<std::pair<uint64_t, int>> swaps;  // milliseconds, vsync requested
        int off_at;                                   // index of the swap that turns vsync off, -1 none
    } cases[] = {
        {"three slow swaps", {{300, 1}, {16, 1}, {300, 1}, {300, 1}, {300, 1}}, 3},
        {"two slow swaps", {{300, 1}, {300, 1}, {16, 1}}, -1},
        {"exactly 250 ms is not slow", {{250, 1}, {250, 1}, {250, 1}}, -1},
        {"without vsync nothing counts", {{300, 0}, {300, 0}, {300, 0}}, -1},
    };
    for (const auto& c : cases) {
        swap_state_reset();
        int off_at = -1;
        testing::internal::CaptureStderr();
        for (size_t i = 0; i < c.swaps.size(); ++i) {
            if (swap_watchdog_note(c.swaps[i].first, c.swaps[i].second)) {
                EXPECT_EQ(off_at, -1) << c.name << ": turned off twice";
                off_at = int(i);
                swap_watchdog_disabled();
            }
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(off_at, c.off_at) << c.name;
        EXPECT_EQ(err.empty(), c.off_at < 0) << c.name;
        if (c.off_at >= 0) {
            EXPECT_EQ(err, "psxzorv: OpenGL swap blocked repeatedly; disabled driver vsync\n");
        }
    }
}

TEST_F(GlWindowSwap, GapsFillTheHistogramUpToTheLastBucket) {
    const struct {
        uint64_t gap_ms;
        int bucket;
    } cases[] = {{0, 0}, {16, 16}, {62, 62}, {63, 63}, {100, 63}};
    for (const auto& c : cases) {
        const uint64_t before = swap_histogram_bucket(c.bucket);
        swap_histogram_note(c.gap_ms);
        EXPECT_EQ(swap_histogram_bucket(c.bucket), before + 1) << c.gap_ms;
    }
    EXPECT_EQ(swap_histogram_bucket(64), 0u);
    EXPECT_EQ(swap_histogram_bucket(-1), 0u);
}

TEST_F(GlWindowSwap, AverageStartsAtTheFirstSwapThenSmooths) {
    swap_average_note(0.010);
    EXPECT_DOUBLE_EQ(gl_swap_time_average(), 0.010);
    swap_average_note(0.020);
    EXPECT_DOUBLE_EQ(gl_swap_time_average(), 0.9 * 0.010 + 0.1 * 0.020);
}

TEST_F(GlWindowSwap, TimingFragmentListsTheSixtyFourGapCounts) {
    swap_timing_configure("1");
    swap_histogram_note(0);
    swap_histogram_note(5);
    swap_histogram_note(5);
    swap_histogram_note(200);
    std::string expected = "\"measured\":1,\"gap_ms\":[1,0,0,0,0,2";
    for (int i = 6; i < 63; ++i) expected += ",0";
    expected += ",1]";
    char buffer[2048];
    EXPECT_EQ(gl_renderer_swap_timing_json(buffer, sizeof buffer), int(expected.size()));
    EXPECT_EQ(std::string(buffer), expected);

    // A fragment that does not fit, by one byte or by most of it, leaves nothing behind.
    for (size_t size : {expected.size(), size_t(20)}) {
        std::vector<char> small(size, 'x');
        EXPECT_EQ(gl_renderer_swap_timing_json(small.data(), int(size)), -1) << size;
        EXPECT_EQ(small[0], '\0') << size;
    }

    swap_timing_configure("0");
    gl_renderer_swap_timing_json(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer).substr(0, 13), "\"measured\":0,");
}

}  // namespace

namespace {

uint64_t g_ticks = 0;
uint64_t scripted_counter() { return g_ticks; }

TEST(GlWindowSwapClock, NanosecondsFollowTheCounterWithoutLosingPrecision) {
    psx_host_set_counter_source(scripted_counter, nullptr);
    for (const uint64_t ticks : {0ull, 1ull, 16'666'667ull, 3'600'000'000'123ull}) {
        g_ticks = ticks;
        EXPECT_EQ(host_now_ns_rthf(), ticks);
    }
    psx_host_set_counter_source(nullptr, nullptr);
}

}  // namespace

}  // namespace gl_window_swap_test
