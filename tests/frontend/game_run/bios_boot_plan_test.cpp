// The BIOS boot plan of a netplay match: every peer boots as the title is configured, and a
// player's own choice that differed is said on standard output and on screen.
#include <gtest/gtest.h>

#include <string>

#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/game_run/bios_boot_plan.h"
#include "frontend/startup/startup_state.h"
#include "runtime/bios/bios_hle.h"

namespace bios_boot_plan_test {

namespace {

constexpr char kNotice[] = "Netplay: this match uses the game's own BIOS setting.";

class BiosBootPlan : public ::testing::Test {
protected:
    void SetUp() override { host_osd_reset(); }
    void TearDown() override {
        host_osd_reset();
        psx_bios_hle_configure(0, 0);
    }
    // The plan's standard output for a title without fast boot and a player who chose it.
    static std::string plan(int netplay) {
        StartupState state;
        state.config.emplace();
        state.settings.has_fast_boot = true;
        state.settings.fast_boot = true;
        state.options.netplay.enabled = netplay;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(settle_bios_boot_plan(state));
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(BiosBootPlan, AMatchBootsAsTheTitleIsConfiguredAndSaysSo) {
    const std::string match = plan(1);
    EXPECT_NE(match.find(std::string("psxzorv: ") + kNotice + "\n"), std::string::npos) << match;
    EXPECT_STREQ(host_osd_message_text(), kNotice);
    host_osd_reset();
    const std::string alone = plan(0);
    EXPECT_EQ(alone.find(kNotice), std::string::npos) << "a run of one's own keeps the player's choice";
    EXPECT_STRNE(host_osd_message_text(), kNotice);
}

}  // namespace

}  // namespace bios_boot_plan_test
