// The window swap on a real window: each swap reaches the front end's telemetry, and the watchdog
// that switches driver vsync off tells the front end and keeps later swap requests at 0.
#include <gtest/gtest.h>

#include <string>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "platform/sdl/sdl3.h"
#include "runtime/clock/host_clock.h"

namespace gl_swap_watchdog_test {

namespace {

int g_swaps_reported = 0;
int g_vsync_off_reported = 0;
void count_swap(int result) { g_swaps_reported += result; }
void count_vsync_off() { ++g_vsync_off_reported; }

// Every read of the counter is `g_step` nanoseconds after the one before, so every swap takes that long.
uint64_t g_now = 0;
uint64_t g_step = 0;
uint64_t stepping_counter() { return g_now += g_step; }

class GlSwapWatchdog : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        swap_state_reset();
        g_swaps_reported = g_vsync_off_reported = 0;
        gl_window_swap_set_reports(count_swap, count_vsync_off);
    }
    void TearDown() override {
        psx_host_set_counter_source(nullptr, nullptr);
        gl_window_swap_set_reports(nullptr, nullptr);
        swap_state_reset();
        gl_renderer_set_swap_interval(0);
        GlTexturedTest<1>::TearDown();
    }
    // Swaps `count` times, each swap taking `ms` milliseconds; returns what went to standard error.
    static std::string swaps(int count, uint64_t ms) {
        g_step = ms * 1000000ull;
        psx_host_set_counter_source(stepping_counter, nullptr);
        testing::internal::CaptureStderr();
        for (int i = 0; i < count; ++i) gl_window_swap();
        psx_host_set_counter_source(nullptr, nullptr);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(GlSwapWatchdog, EverySwapReachesTheTelemetry) {
    swaps(3, 16);
    EXPECT_EQ(g_swaps_reported, 3);
    EXPECT_EQ(g_vsync_off_reported, 0);
}

TEST_F(GlSwapWatchdog, ThreeSlowSwapsSwitchVsyncOffForTheRestOfTheRun) {
    // Only a driver that refuses interval 0 outright excuses the test; the watchdog must then agree.
    const bool driver_takes_zero = SDL_GL_SetSwapInterval(0) == 0;
    SDL_GL_SetSwapInterval(1);
    if (!driver_takes_zero) GTEST_SKIP() << "the driver refuses swap interval 0";
    gl_renderer_set_swap_interval(1);
    ASSERT_EQ(gl_renderer_swap_interval(), 1);
    EXPECT_EQ(swaps(2, 300), "") << "two slow swaps are not enough";
    EXPECT_EQ(g_vsync_off_reported, 0);
    EXPECT_EQ(gl_renderer_swap_interval(), 1);
    const std::string errors = swaps(3, 300);
    ASSERT_EQ(g_vsync_off_reported, 1) << "the driver took interval 0 when probed";
    EXPECT_EQ(errors, "psxzorv: OpenGL swap blocked repeatedly; disabled driver vsync\n") << "printed once";
    EXPECT_EQ(g_vsync_off_reported, 1);
    EXPECT_EQ(gl_renderer_get_swap_interval(), 0);
    EXPECT_EQ(gl_renderer_swap_interval(), 0) << "the stored request is cleared too";
    // A later request (a display change re-deriving the cadence) cannot bring the stalls back.
    for (const int requested : {1, -1}) {
        gl_renderer_set_swap_interval(requested);
        EXPECT_EQ(gl_renderer_swap_interval(), 0) << requested;
        EXPECT_EQ(gl_renderer_get_swap_interval(), 0) << requested;
    }
}

TEST_F(GlSwapWatchdog, ASwapOfExactly250MsIsNotSlow) {
    gl_renderer_set_swap_interval(1);
    EXPECT_EQ(swaps(4, 250), "");
    EXPECT_EQ(g_vsync_off_reported, 0);
    EXPECT_EQ(gl_renderer_swap_interval(), 1);
}

}  // namespace

}  // namespace gl_swap_watchdog_test
