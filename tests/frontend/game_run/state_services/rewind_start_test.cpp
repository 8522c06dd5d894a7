// The session's rewind settings: the rewind group of the host enhancement requests reaches rewind's
// configuration, under the environment's precedence; a headless run keeps rewind off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "frontend/game_run/state_services/rewind_start.h"
#include "mods/runtime/host_enhancements.h"
#include "state/rewind/rewind.h"
#include "state/rewind/rewind_config.h"

namespace rewind_start_test {

namespace {

const char* const kVariables[] = {"PSX_REWIND", "PSX_REWIND_INTERVAL", "PSX_REWIND_FMV_INTERVAL", "PSX_REWIND_DEPTH"};

class RewindSettings : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        for (const char* v : kVariables) unsetenv(v);
        psx_host_enh_reset();
        psx_rewind_reset_for_test();
    }
};

TEST_F(RewindSettings, TheRewindGroupDecidesRewindItsDepthAndInterval) {
    const struct {
        bool group;
        int enabled;
        uint32_t interval;
        uint32_t depth;
    } cases[] = {{true, 1, 4, 100}, {false, 0, 15, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group ? "with the group" : "without the group");
        reset();
        if (c.group) psx_host_enh_request_rewind(100, 4);
        rewind_apply_settings();
        psx_rewind_configure(1, 0x80010000u);
        EXPECT_EQ(psx_rewind_enabled(), c.enabled);
        EXPECT_EQ(rewind_config().interval, c.interval);
        EXPECT_EQ(rewind_config().depth, c.depth);
    }
}

TEST_F(RewindSettings, TheEnvironmentWinsEitherWay) {
    const struct {
        const char* env;
        bool group;
        int enabled;
    } cases[] = {{"0", true, 0}, {"1", false, 1}, {"", true, 1}, {"", false, 0}};
    for (const auto& c : cases) {
        reset();
        setenv("PSX_REWIND", c.env, 1);
        if (c.group) psx_host_enh_request_rewind(50, 15);
        rewind_apply_settings();
        psx_rewind_configure(1, 0x80010000u);
        EXPECT_EQ(psx_rewind_enabled(), c.enabled) << "PSX_REWIND=" << c.env << " group=" << c.group;
    }
}

// Nothing would ever be captured without a window, so a headless run says rewind is off and
// reports it disabled.
TEST_F(RewindSettings, AHeadlessRunKeepsRewindOffAndSaysSo) {
    const struct {
        bool headless;
        const char* env;
        int enabled;
        const char* line;
    } cases[] = {
        {true, "1", 0, "psxzorv: rewind off (headless run: no browser to rewind with)\n"},
        {false, "1", 1, "psxzorv: rewind on (interval=15"},
        {true, "0", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.headless ? "headless" : "window") + " PSX_REWIND=" + c.env);
        reset();
        setenv("PSX_REWIND", c.env, 1);
        testing::internal::CaptureStderr();
        rewind_start_for_run(c.headless, 1, 0x80010000u);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(psx_rewind_enabled(), c.enabled);
        if (c.line != nullptr) {
            EXPECT_NE(err.find(c.line), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find("rewind"), std::string::npos) << err;
        }
        EXPECT_EQ(err.find("rewind on") != std::string::npos, c.enabled == 1) << err;
    }
}

}  // namespace

}  // namespace rewind_start_test
