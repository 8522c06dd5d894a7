// The host ledger of dynamic resolution: swaps, interpolated presents and their waits are counted
// only while dynamic resolution is on; the swap watchdog's step with a settable interval switch.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "platform/sdl/sdl3.h"

namespace gl_host_ledger_test {

namespace {

class GlHostLedger : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        dyn_reset();
        swap_state_reset();
        gl_renderer_settings_reset();
    }
};

TEST_F(GlHostLedger, TwoSwapsWithDynamicResolutionOnAreSummedAndCounted) {
    gl_renderer_set_dynamic_resolution(1);
    uint64_t l[6] = {};
    gl_swap_now();
    gl_renderer_host_ledger(l);
    const uint64_t first = l[3];
    EXPECT_EQ(l[5], 1u);
    gl_swap_now();
    gl_renderer_host_ledger(l);
    EXPECT_GT(l[3], first) << "the second swap's ticks are added";
    EXPECT_EQ(l[5], 2u);
    EXPECT_EQ(l[4], 0u);
    EXPECT_EQ(l[2], 0u);
}

TEST_F(GlHostLedger, NothingIsCountedWithDynamicResolutionOff) {
    gl_renderer_set_dynamic_resolution(0);
    gl_swap_now();
    gl_swap_now();
    gl_swap_ledger_pair_present(5000000);
    gl_swap_ledger_wait(1000000);
    uint64_t l[6] = {1, 1, 1, 1, 1, 1};
    gl_renderer_host_ledger(l);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(l[i], 0u) << i;
}

TEST_F(GlHostLedger, APairPresentIsCountedWithoutItsSwapAndWaitsAreCounted) {
    gl_renderer_set_dynamic_resolution(1);
    gl_swap_now();
    uint64_t l[6] = {};
    gl_renderer_host_ledger(l);
    const uint64_t swap = l[3];
    const uint64_t second = SDL_GetPerformanceFrequency();
    // A present of one second, its swap included.
    gl_swap_ledger_pair_present(1000000000);
    gl_renderer_host_ledger(l);
    EXPECT_EQ(l[2], second - swap);
    EXPECT_EQ(l[4], 1u);
    EXPECT_EQ(gl_swap_ledger_wait(500000000), 500000000u) << "the wait passes through";
    gl_renderer_host_ledger(l);
    EXPECT_EQ(l[0], second / 2);
}

TEST_F(GlHostLedger, WatchdogStepSwitchesOffOnlyWhenTheDriverAgrees) {
    static int calls = 0;
    static int answer = 0;
    calls = 0;
    auto set_interval = [](int interval) {
        ++calls;
        EXPECT_EQ(interval, 0);
        return answer;
    };
    gl_renderer_set_swap_interval(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(swap_watchdog_step(300, 1, set_interval), 0);
    EXPECT_EQ(swap_watchdog_step(300, 1, set_interval), 0);
    EXPECT_EQ(calls, 0) << "two slow swaps ask nothing";
    answer = -1;
    EXPECT_EQ(swap_watchdog_step(300, 1, set_interval), 0) << "the driver refused";
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(swap_watchdog_vsync_off(), 0);
    EXPECT_EQ(gl_renderer_swap_interval(), 1) << "a refusal keeps the request";
    answer = 0;
    EXPECT_EQ(swap_watchdog_step(16, 1, set_interval), 0) << "a quick swap does not retry";
    EXPECT_EQ(swap_watchdog_step(300, 1, set_interval), 1) << "the next slow swap retries";
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "psxzorv: OpenGL swap blocked repeatedly; disabled driver vsync\n");
    EXPECT_EQ(swap_watchdog_vsync_off(), 1);
    EXPECT_EQ(gl_renderer_swap_interval(), 0) << "the stored request is cleared";
    EXPECT_EQ(swap_watchdog_step(300, 1, set_interval), 0) << "once per run";
    EXPECT_EQ(calls, 2);
}

}  // namespace

}  // namespace gl_host_ledger_test
