// The display-timing members: guest and pacing rates by video standard, the cadence decisions,
// the fast-forward target and toggle mode, and the OpenGL swap fragment at the end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/frame_loop/telemetry/display_timing.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/presenting/present_cadence.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "runtime/clock/vblank_clock.h"

namespace display_timing_test {

namespace {

class DisplayTiming : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        unsetenv("PSX_FAST_FORWARD_SPEED");
        psx_video_timing_set_pal(0);
        present_cadence_reset();
        event_pump_reset();
        frame_loop_reset();
        FrameLoopConfig config{};
        frame_loop_init(&config);
        swap_state_reset();
    }
    static std::string json() {
        char buffer[4096];
        const int n = psx_display_timing_json(buffer, sizeof buffer);
        EXPECT_EQ(n, int(std::strlen(buffer)));
        return buffer;
    }
};

TEST_F(DisplayTiming, RatesFollowTheVideoStandard) {
    const struct {
        int pal;
        const char* head;
    } cases[] = {
        {0, "\"pal\":0,\"guest_hz\":59.940000,\"pacer_hz\":59.940000,"},
        {1, "\"pal\":1,\"guest_hz\":50.000000,\"pacer_hz\":50.000000,"},
    };
    for (const auto& c : cases) {
        psx_video_timing_set_pal(c.pal);
        sync_guest_cadence_to_video_standard();
        const std::string text = json();
        EXPECT_EQ(text.rfind(c.head, 0), 0u) << text;
        EXPECT_NE(text.find("\"vsync_requested\":0,\"swap_requested\":0,\"vsync_owns_clock\":0,\"fast_forward\":0,"),
                  std::string::npos)
            << text;
    }
}

TEST_F(DisplayTiming, FastForwardTargetToggleModeAndSwapsCloseTheText) {
    setenv("PSX_FAST_FORWARD_SPEED", "2.26", 1);
    FrameLoopConfig config{};
    config.fast_forward_toggle = 1;
    frame_loop_init(&config);
    swap_timing_configure("1");
    swap_histogram_note(3);
    char swaps[2048];
    gl_renderer_swap_timing_json(swaps, sizeof swaps);
    const std::string tail =
        std::string("\"fast_forward_target\":2.3,\"fast_forward_toggle_mode\":1,\"swaps\":{") + swaps + "}";
    const std::string text = json();
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_EQ(std::string(swaps).rfind("\"measured\":1,\"gap_ms\":[0,0,0,1,", 0), 0u);
}

TEST_F(DisplayTiming, ATextThatDoesNotFitLeavesTheBufferEmptyAndReportsIt) {
    const std::string full = json();
    std::vector<char> exact(full.size() + 1, 'x');
    EXPECT_EQ(psx_display_timing_json(exact.data(), int(exact.size())), int(full.size()));
    EXPECT_EQ(std::string(exact.data()), full);
    std::vector<char> short_by_one(full.size(), 'x');
    EXPECT_EQ(psx_display_timing_json(short_by_one.data(), int(short_by_one.size())), -1);
    EXPECT_EQ(short_by_one[0], '\0');
    EXPECT_EQ(psx_display_timing_json(nullptr, 0), 0);
}

}  // namespace

}  // namespace display_timing_test
