// The frame loop's host-input steps: when host input is live for the local mouse, the mouse's
// on-screen notices, and the JogCon force-feedback switch.
#include <gtest/gtest.h>

#include <string>

#include "devices/input/host_input_reset.h"
#include "devices/input/input_host_hooks.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/host_osd.h"
#include "frontend/frame_loop/input_step.h"

namespace {

class FrameInputWiring : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        host_input_reset();
        frame_input_reset();
        frame_loop_set_services(nullptr);
    }
};

int yes() { return 1; }
void other_notice(const char*, int) {}

TEST_F(FrameInputWiring, HostInputIsLiveOnlyWithoutOverrideNetplayOrSelfCheckLock) {
    struct Case {
        const char* name;
        int input_word;
        bool netplay;
        bool selfcheck_locked;
        int live;
    };
    const Case cases[] = {
        {"nothing in the way", -1, false, false, 1},
        {"an input override", 0xFFFF, false, false, 0},
        {"override word 0", 0, false, false, 0},
        {"netplay", -1, true, false, 0},
        {"self-check lock", -1, false, true, 0},
    };
    for (const Case& c : cases) {
        InputHostHooks hooks{};
        if (c.netplay) hooks.netplay_active = yes;
        if (c.selfcheck_locked) hooks.selfcheck_input_locked = yes;
        input_set_host_hooks(&hooks);
        EXPECT_EQ(frame_host_input_live(c.input_word), c.live) << c.name;
    }
}

TEST_F(FrameInputWiring, InputStepRegistersTheOsdForMouseNoticesAndKeepsAnInstalledOne) {
    input_set_host_hooks(nullptr);
    frame_input_step(-1, -1);
    EXPECT_EQ(input_host_hooks().osd_notice, &host_osd_push);

    InputHostHooks hooks{};
    hooks.osd_notice = other_notice;
    input_set_host_hooks(&hooks);
    frame_input_step(-1, -1);
    EXPECT_EQ(input_host_hooks().osd_notice, &other_notice);
}

TEST_F(FrameInputWiring, ForceFeedbackSwitchLogsOnlyChanges) {
    testing::internal::CaptureStdout();
    psx_jogcon_ffb_set_player_enabled(0);
    psx_jogcon_ffb_set_player_enabled(1);
    psx_jogcon_ffb_set_player_enabled(5);
    psx_jogcon_ffb_set_player_enabled(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: EXPERIMENTAL JogCon wheel force feedback on (player setting)\n"
              "psxzorv: EXPERIMENTAL JogCon wheel force feedback off (player setting)\n");
}

TEST_F(FrameInputWiring, ForceFeedbackStaysSilentWhileOffOrWithoutAJogcon) {
    testing::internal::CaptureStdout();
    frame_jogcon_step(1);
    psx_jogcon_ffb_set_player_enabled(1);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    frame_jogcon_step(1);  // port 1 is no JogCon: the command stays (0, 0), nothing changes
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
