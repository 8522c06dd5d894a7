// Netplay presentation rules: the hold interval, the catch-up decision, and the local half of a
// split screen, which a program without a netplay session never crops to.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frontend/frame_loop/presenting/netplay_present.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "frontend/startup/config_steps/game_run_values.h"
#include "state/netplay.h"

namespace netplay_present_test {

namespace {

TEST(NetplayPresent, HoldIntervalFollowsThePacingWithin8To33Ms) {
    const struct {
        double period;
        int interval;
    } cases[] = {{20.0, 20}, {50.0, 33}, {4.0, 8}, {16.67, 17}, {16.4, 16}, {0.0, 8}};
    for (const auto& c : cases) EXPECT_EQ(netplay_hold_interval_ms(c.period), c.interval) << c.period;
}

TEST(NetplayPresent, ShortCatchUpsNeverPresentLive) {
    EXPECT_EQ(netplay_replay_catchup_should_live_present(0), 0);
    EXPECT_EQ(netplay_replay_catchup_should_live_present(24), 0);
}

TEST(NetplayPresent, CropKeepsTheLocalHalf) {
    // 321 pixels wide, two rows: port 1 keeps columns 161..320, port 0 columns 0..159.
    for (int port = 0; port < 2; ++port) {
        std::vector<uint32_t> pixels(321 * 2);
        for (uint32_t row = 0; row < 2; ++row) {
            for (uint32_t x = 0; x < 321; ++x) pixels[row * 321 + x] = row * 1000 + x;
        }
        uint32_t width = 321;
        ASSERT_EQ(netplay_crop_rows_to_half(pixels.data(), &width, 2, port), 1);
        EXPECT_EQ(width, 160u);
        const uint32_t first = port == 0 ? 0 : 161;
        for (uint32_t row = 0; row < 2; ++row) {
            EXPECT_EQ(pixels[row * 160], row * 1000 + first);
            EXPECT_EQ(pixels[row * 160 + 159], row * 1000 + first + 159);
        }
    }
    uint32_t pixel = 7;
    uint32_t width = 1;
    EXPECT_EQ(netplay_crop_rows_to_half(&pixel, &width, 1, 0), 0);
    width = 4;
    EXPECT_EQ(netplay_crop_rows_to_half(&pixel, &width, 0, 0), 0);
    EXPECT_EQ(netplay_crop_rows_to_half(&pixel, &width, 1, 2), 0);
    EXPECT_EQ(netplay_crop_rows_to_half(nullptr, &width, 1, 0), 0);
    EXPECT_EQ(width, 4u);
}

TEST(NetplayPresent, WithoutASessionNoSlotAndNoCrop) {
    game_run_values().local_viewport_split = true;
    psx_netplay_set_active_for_test(1);
    EXPECT_EQ(netplay_local_viewport_slot(), -1) << "no seat: the local port is -1";
    psx_netplay_set_active_for_test(0);
    std::vector<uint32_t> pixels(8, 1);
    uint32_t width = 4;
    EXPECT_EQ(crop_present_to_netplay_local_viewport(pixels.data(), &width, 2), 0);
    EXPECT_EQ(width, 4u);
    game_run_values().local_viewport_split = false;
}

}  // namespace

}  // namespace netplay_present_test
