// 24-bit movie cut-over: the first two pictures of a newly started movie are shown black.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/presenting/present_step.h"
#include "gpu/display.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"

namespace frame_cutover_test {

namespace {

int g_recent3 = 0;   // MDEC output within 3 units
int g_recent30 = 0;  // within 30 units

class FrameCutover : public testing::Test {
protected:
    void SetUp() override {
        frame_loop_reset();
        gpu_reset_state(1);
        FrameLoopServices s{};
        s.mdec_recently_active = [](uint32_t units) { return units <= 3 ? g_recent3 : g_recent30; };
        frame_loop_set_services(&s);
        gpu_write_gp1(0x05000000);
        gpu_write_gp1(0x06000000 | (0xC60u << 12) | 0x260u);
        gpu_write_gp1(0x07000000 | (256u << 10) | 16u);
        gpu_write_gp1(0x08000011);  // 320 wide, 24-bit
        gpu_write_gp1(0x03000000);
        uint16_t* vram = gpu_get_vram_ptr();
        for (int i = 0; i < 1024 * 240; ++i) vram[i] = 0x7777;
        gpu_get_display_info(&info_);
        buffer_.assign(size_t(info_.frame_height) * 320, 0);
    }
    void TearDown() override {
        frame_loop_reset();
        gpu_reset_state(1);
    }
    // One vblank of the movie: true when its picture was blacked out.
    bool vblank(int recent3, int recent30) {
        g_recent3 = recent3;
        g_recent30 = recent30;
        depth24_cutover_tick(1);
        depth24_stage_scanout(&info_, buffer_.data(), 320);
        return buffer_[100 * 320 + 100] == 0xFF000000u;
    }
    GpuDisplayInfo info_{};
    std::vector<uint32_t> buffer_;
};

TEST_F(FrameCutover, MovieStartShowsTwoBlackPicturesAndAShortPauseNone) {
    EXPECT_FALSE(vblank(0, 0)) << "a still 24-bit picture";
    EXPECT_TRUE(vblank(1, 1)) << "MDEC output starts";
    EXPECT_TRUE(vblank(1, 1));
    EXPECT_FALSE(vblank(1, 1));
    EXPECT_FALSE(vblank(0, 1)) << "a pause shorter than the long window";
    EXPECT_FALSE(vblank(1, 1)) << "its restart shows no black picture";
    EXPECT_FALSE(vblank(0, 0)) << "the long window ran out";
    EXPECT_TRUE(vblank(1, 1)) << "a new movie";
}

TEST_F(FrameCutover, LeavingTwentyFourBitModeRearmsTheCutover) {
    EXPECT_TRUE(vblank(1, 1));
    depth24_cutover_tick(0);  // a 15-bit picture in between drops the countdown
    EXPECT_TRUE(vblank(1, 1)) << "back in 24-bit mode with MDEC output: a new start";
    EXPECT_TRUE(vblank(1, 1));
    EXPECT_FALSE(vblank(1, 1));
}

TEST_F(FrameCutover, SavestateLoadDuringAMovieShowsNoBlackPictures) {
    frame_loop_note_savestate_loaded();  // loaded into a running 24-bit movie
    EXPECT_FALSE(vblank(1, 1));
    EXPECT_FALSE(vblank(0, 1)) << "a short pause";
    EXPECT_FALSE(vblank(1, 1));
    EXPECT_FALSE(vblank(0, 0)) << "quiet for the long window";
    EXPECT_TRUE(vblank(1, 1)) << "the next movie starts black again";
}

}  // namespace

}  // namespace frame_cutover_test
