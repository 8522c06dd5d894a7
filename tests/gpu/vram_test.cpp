// VRAM dirty rows: tracking switch, marking forms and the every-row-changed state.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "gpu/vram.h"

namespace vram_test {

namespace {

bool row_marked(uint32_t row) { return (gpu_vram_dirty_mask()[row >> 6] >> (row & 63)) & 1; }

TEST(VramDirty, TrackingOffAnswersEveryRowChangedAndMarksNothing) {
    gpu_vram_dirty_set_tracking(0);
    gpu_vram_dirty_mark_rect(0, 10, 4, 4);
    EXPECT_FALSE(row_marked(10));
    EXPECT_EQ(gpu_vram_dirty_any(), 1);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
}

TEST(VramDirty, TurningOnMakesEveryRowDirtyUntilTheFirstClear) {
    gpu_vram_dirty_set_tracking(1);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    gpu_vram_dirty_clear();
    EXPECT_EQ(gpu_vram_dirty_any(), 0);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 0u);
    gpu_vram_dirty_mark_rows(5, 3);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 3u);
    EXPECT_TRUE(row_marked(5) && row_marked(7) && !row_marked(8));
}

TEST(VramDirty, RectWrapsAtRow512AndIgnoresColumns) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    gpu_vram_dirty_mark_rect(1000, 500, 16, 20);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 20u);
    EXPECT_TRUE(row_marked(500) && row_marked(511) && row_marked(0) && row_marked(7));
    EXPECT_FALSE(row_marked(8));
    EXPECT_FALSE(row_marked(499));
}

TEST(VramDirty, EmptyRectsAndZeroCountsMarkNothing) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    gpu_vram_dirty_mark_rect(0, 0, 0, 5);
    gpu_vram_dirty_mark_rect(0, 0, 5, 0);
    gpu_vram_dirty_mark_rows(3, 0);
    EXPECT_EQ(gpu_vram_dirty_any(), 0);
}

TEST(VramDirty, LargeRangesCollapseIntoTheInexactState) {
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    gpu_vram_dirty_mark_rows(0, 512);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    gpu_vram_dirty_clear();
    gpu_vram_dirty_mark_rect(0, 0, 1, 512);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    gpu_vram_dirty_clear();
    gpu_vram_dirty_mark_all();
    EXPECT_EQ(gpu_vram_dirty_any(), 1);
}

TEST(VramDirty, RowImplMarksWhateverTheSwitchSays) {
    gpu_vram_dirty_mark_row_impl(513);
    EXPECT_TRUE(row_marked(1));
}

// The write generations have a switch of their own: with the bitmap off the marks still count for
// them while the bitmap answers as off, and switching them leaves an armed bitmap as it was.
TEST(VramDirty, GenerationTrackingLeavesTheBitmapAlone) {
    gpu_vram_dirty_set_tracking(0);
    gpu_vram_generation_set_tracking(1);
    EXPECT_EQ(g_psx_vram_dirty_tracking, 1);
    EXPECT_EQ(gpu_vram_dirty_tracking(), 0);
    const uint64_t seen = gpu_vram_generation();
    gpu_vram_dirty_mark_rows(12, 2);
    EXPECT_GT(gpu_vram_row_generation(13), seen);
    EXPECT_LE(gpu_vram_row_generation(14), seen);
    gpu_vram_dirty_clear();
    EXPECT_EQ(gpu_vram_dirty_row_count(), 512u);
    EXPECT_EQ(gpu_vram_dirty_any(), 1);
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    gpu_vram_generation_set_tracking(0);
    gpu_vram_dirty_mark_rows(3, 1);
    EXPECT_EQ(g_psx_vram_dirty_tracking, 1);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 1u);
    // Switching the generations on again counts as a mark of every row, not as a bitmap change.
    const uint64_t off = gpu_vram_generation();
    gpu_vram_generation_set_tracking(1);
    EXPECT_GT(gpu_vram_row_generation(400), off);
    EXPECT_EQ(gpu_vram_dirty_row_count(), 1u);
    gpu_vram_generation_set_tracking(0);
    gpu_vram_dirty_set_tracking(0);
    EXPECT_EQ(g_psx_vram_dirty_tracking, 0);
}

TEST(VramDirty, VerifySwitchIsReadOnce) {
    setenv("PSX_NET_VRAM_DIRTY_VERIFY", "yes", 1);
    EXPECT_EQ(gpu_vram_dirty_verify_enabled(), 1);
    setenv("PSX_NET_VRAM_DIRTY_VERIFY", "0", 1);
    EXPECT_EQ(gpu_vram_dirty_verify_enabled(), 1);
}

TEST(VramDirty, VerifySwitchValues) {
    for (const char* value : {"", "0", "0x"}) {
        setenv("PSX_NET_VRAM_DIRTY_VERIFY", value, 1);
        EXPECT_EXIT(
            {
                int v = gpu_vram_dirty_verify_enabled();
                std::exit(v);
            },
            testing::ExitedWithCode(0), "")
            << value;
    }
}

TEST(Vram, PeekAsksTheBackEndInsideVramOnly) {
    fake_backend_install();
    fake_vram()[3 * 1024 + 2] = 0x1234;
    EXPECT_EQ(gpu_vram_peek(2, 3), 0x1234);
    EXPECT_EQ(gpu_vram_peek(1024, 0), 0);
    EXPECT_EQ(gpu_vram_peek(0, 512), 0);
    EXPECT_EQ(fake_calls_of("vram_read").size(), 1u);
    EXPECT_EQ(gpu_get_vram_bytes(), 0x100000u);
    EXPECT_EQ(gpu_get_vram(), reinterpret_cast<uint8_t*>(gpu_get_vram_ptr()));
}

}  // namespace

}  // namespace vram_test
