// Guest cycle profile: installation from the environment, sampling through the clock and CSV.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/clock/clock.h"
#include "runtime/clock/cycle_profile.h"
#include "support/scratch_dir.h"

namespace cycle_profile_test {

namespace {

uint32_t g_frame = 0;
void context(GuestCycleProfileRecord* r) {
    r->frame = g_frame;
    r->current_function = 0x80012340;
    r->phase = 2;
}

TEST(CycleProfile, SamplesFollowTheClockWithTheirContext) {
    setenv("PSX_GCP_PERIOD", "0x1000", 1);
    psx_cycles_reset_for_boot();
    guest_cycle_profile_set_context_hook(context);
    guest_cycle_profile_install();
    EXPECT_EQ(guest_cycle_profile_period(), 4096u);
    psx_advance_cycles(1);
    for (g_frame = 0; g_frame < 3; ++g_frame) {
        for (int i = 0; i < 4096; ++i) psx_advance_cycles(1);
    }
    ASSERT_EQ(guest_cycle_profile_total(), 3u);
    GuestCycleProfileRecord r;
    ASSERT_EQ(guest_cycle_profile_get(1, &r), 1);
    EXPECT_EQ(r.cycle, 1u + 2 * 4096u);
    EXPECT_EQ(r.frame, 1u);
    EXPECT_EQ(r.weight, 1u);
    EXPECT_EQ(r.current_function, 0x80012340u);
    EXPECT_EQ(guest_cycle_profile_get(3, &r), 0);
    EXPECT_EQ(guest_cycle_profile_oldest(), 0u);
    EXPECT_EQ(guest_cycle_profile_capacity(), 524288u);

    testsupport::ScratchDir scratch("cycle_profile");
    const std::string dir = scratch.path().string();
    std::string path = dir + "/cycle_profile.csv";
    uint64_t count = 0;
    uint64_t weight = 0;
    ASSERT_EQ(guest_cycle_profile_write_csv(path.c_str(), 1, 2, &count, &weight), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(weight, 2u);
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(),
              "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n"
              "1,8193,1,1,2,0,00000000,00000000,00000000,00000000,80012340\n"
              "2,12289,2,1,2,0,00000000,00000000,00000000,00000000,80012340\n");
    EXPECT_EQ(guest_cycle_profile_write_csv((dir + "/missing/x.csv").c_str(), 0, 9, &count, &weight), 0);
}

TEST(CycleProfile, PeriodZeroTurnsSamplingOff) {
    setenv("PSX_GCP_PERIOD", "0", 1);
    guest_cycle_profile_install();
    EXPECT_EQ(guest_cycle_profile_period(), 0u);
    EXPECT_EQ(psx_cycle_sample_hook, nullptr);
}

TEST(CycleProfile, UnsetPeriodDefaultsTo4096) {
    unsetenv("PSX_GCP_PERIOD");
    guest_cycle_profile_install();
    EXPECT_EQ(guest_cycle_profile_period(), 4096u);
}

}  // namespace

}  // namespace cycle_profile_test
