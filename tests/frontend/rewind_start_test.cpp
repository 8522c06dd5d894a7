// The session's rewind settings: the rewind group of the host enhancement requests reaches rewind's
// configuration, under the environment's precedence.
#include <gtest/gtest.h>

#include <cstdlib>

#include "frontend/game_run/rewind_start.h"
#include "mods/host_enhancements.h"
#include "state/rewind.h"
#include "state/rewind_config.h"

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
        uint32_t interval = 0, depth = 0;
        psx_rewind_get_config(&interval, nullptr, &depth);
        EXPECT_EQ(interval, c.interval);
        EXPECT_EQ(depth, c.depth);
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

}  // namespace

}  // namespace rewind_start_test
