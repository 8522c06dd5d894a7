// Software rasteriser rectangles and lines: coverage, clipping, sprites at scale, the repeat cache, lines.
#include <functional>

#include "software_fixture.h"

namespace software_rect_line_test {

namespace {

using Rects = SoftwareRaster;
constexpr uint16_t kWhite = 0x7FFF;

TEST_F(Rects, FlatRectanglesOfEverySizeCoverExactly) {
    struct Case {
        int x, y, w, h, lit;
    } cases[] = {
        {5, 5, 1, 1, 1},    {20, 20, 8, 8, 64},  {40, 40, 16, 16, 256}, {-4, -4, 8, 8, 16},
        {1020, 508, 8, 8, 16}, {100, 100, 0, 5, 0}, {100, 100, 5, -1, 0},
    };
    for (const Case& c : cases) {
        std::fill(vram.begin(), vram.end(), 0);
        sw_draw_flat_rect(c.x, c.y, c.w, c.h, kWhite);
        EXPECT_EQ(lit(0, 0, 1023, 511), c.lit) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST_F(Rects, DrawAreaClipsRectangles) {
    sw_set_draw_area(10, 10, 13, 12);
    sw_draw_flat_rect(0, 0, 100, 100, kWhite);
    EXPECT_EQ(lit(0, 0, 1023, 511), 4 * 3);
    EXPECT_EQ(px(13, 12), kWhite);
}

TEST_F(Rects, RepeatCacheSkipsTheThirdIdenticalRectangle) {
    uint64_t stats[2];
    for (int i = 0; i < 3; i++) sw_draw_flat_rect(10, 10, 16, 16, 0x1234);
    sw_flat_rect_repeat_stats(stats);
    EXPECT_EQ(stats[0], 2u);
    EXPECT_EQ(stats[1], 1u);
    // Any VRAM write in between, even elsewhere, makes it draw again.
    sw_vram_write(500, 500, 1);
    sw_draw_flat_rect(10, 10, 16, 16, 0x1234);
    sw_flat_rect_repeat_stats(stats);
    EXPECT_EQ(stats[0], 3u);
    EXPECT_EQ(stats[1], 1u);
    sw_flat_rect_repeat_stats(nullptr);
}

TEST_F(Rects, EveryOtherVramChangeDefeatsTheRepeat) {
    const std::vector<uint16_t> one(2, 5);
    const std::function<void()> changes[] = {
        [&] { sw_renderer_rebind_vram(vram.data()); },
        [&] { sw_vram_transfer_in(600, 0, 2, 1, one.data()); },
        [&] { sw_fill_rect(600, 0, 16, 1, 1); },
        [&] { sw_copy_rect(600, 0, 700, 0, 1, 1); },
        [&] { sw_draw_line(600, 10, 610, 10, 1); },
        [&] { sw_draw_flat_triangle(600, 20, 610, 20, 600, 30, 1); },
        [&] { sw_renderer_set_scale(1); },
    };
    uint64_t before[2], after[2];
    for (const auto& change : changes) {
        sw_draw_flat_rect(10, 10, 16, 16, 0x1234);
        sw_draw_flat_rect(10, 10, 16, 16, 0x1234);
        sw_flat_rect_repeat_stats(before);
        change();
        sw_draw_flat_rect(10, 10, 16, 16, 0x1234);
        sw_flat_rect_repeat_stats(after);
        EXPECT_EQ(after[1], before[1]);
        EXPECT_EQ(after[0], before[0] + 1);
    }
}

TEST_F(Rects, RepeatCacheWaitsUntilBlendingNoLongerChangesThePixels) {
    sw_set_semi_transparency(1, 1);
    for (int i = 0; i < 6; i++) sw_draw_flat_rect(0, 0, 4, 4, rgb15(8, 8, 8));
    uint64_t stats[2];
    sw_flat_rect_repeat_stats(stats);
    EXPECT_EQ(stats[0], 5u);  // 8, 16, 24, 31, 31 (verified), then skipped
    EXPECT_EQ(stats[1], 1u);
    EXPECT_EQ(px(3, 3), rgb15(31, 31, 31));
}

TEST_F(Rects, ZeroWidthRectangleCountsAndInvalidatesTheCache) {
    uint64_t stats[2];
    sw_draw_flat_rect(0, 0, 4, 4, kWhite);
    sw_draw_flat_rect(0, 0, 4, 4, kWhite);
    sw_draw_flat_rect(0, 0, 0, 4, kWhite);
    sw_draw_flat_rect(0, 0, 4, 4, kWhite);
    sw_flat_rect_repeat_stats(stats);
    EXPECT_EQ(stats[0], 4u);
    EXPECT_EQ(stats[1], 0u);
}

TEST_F(Rects, RepeatKeepsMarkingTheRowsDirty) {
    gpu_vram_dirty_set_tracking(1);
    for (int i = 0; i < 2; i++) sw_draw_flat_rect(0, 2, 4, 3, kWhite);
    gpu_vram_dirty_clear();
    sw_draw_flat_rect(0, 2, 4, 3, kWhite);
    uint64_t stats[2];
    sw_flat_rect_repeat_stats(stats);
    EXPECT_EQ(stats[1], 1u);
    EXPECT_EQ(gpu_vram_dirty_mask()[0], 0x1Cu);
    gpu_vram_dirty_set_tracking(0);
}

class Sprites : public SoftwareRaster {
protected:
    void SetUp() override {
        SoftwareRaster::SetUp();
        for (int v = 0; v < 128; v++)
            for (int u = 0; u < 128; u++) px(512 + u, v) = texel(u, v);
    }
    static uint16_t texel(int u, int v) { return static_cast<uint16_t>(0x4000 | (u & 31) | ((v & 31) << 5) | ((u >> 5) << 11)); }
    static constexpr uint16_t kPage = 8 | (2 << 7);  // column 512, 15-bit
};

TEST_F(Sprites, TexelStepOne) {
    sw_draw_textured_rect(10, 300, 16, 16, 3, 5, 0, 0, kPage);
    for (int j = 0; j < 16; j++) EXPECT_EQ(px(10 + j, 300 + 7), texel(3 + j, 5 + 7)) << j;
    EXPECT_EQ(px(26, 300), 0);
    EXPECT_EQ(px(10, 316), 0);
}

TEST_F(Sprites, TexelsWrapAt256AndRespectTheWindow) {
    px(0, 0) = 0x1111;
    px(1, 0) = 0x2222;
    px(255, 0) = 0x3333;
    sw_draw_textured_rect(0, 300, 8, 1, 252, 0, 0, 0, 2 << 7);  // page 0: texels 252..255, then 0..3
    EXPECT_EQ(px(3, 300), 0x3333);
    EXPECT_EQ(px(4, 300), 0x1111);
    EXPECT_EQ(px(5, 300), 0x2222);
    sw_set_texture_window(0x1E);  // mask x 0x1E: u bits 4-7 forced to 0
    sw_draw_textured_rect(0, 310, 32, 1, 0, 0, 0, 0, kPage);
    EXPECT_EQ(px(20, 310), texel(4, 0));
}

TEST_F(Rects, SpriteTexelsEqualTexelFetchAtEveryDepthAndWindow) {
    // No texel is transparent; the sprite lands on rows 300-303, which it never reads.
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 1024; x++) px(x, y) = static_cast<uint16_t>((x * 7919 + y * 104729) | 1);
    for (uint32_t window : {0u, 0x1Eu | (3u << 10) | (0x13u << 5) | (5u << 15)})
        for (int depth = 0; depth < 3; depth++) {
            const uint16_t page = static_cast<uint16_t>(15 | 0x10 | depth << 7);  // wraps at the right edge
            sw_set_texture_window(window);
            sw_draw_textured_rect(0, 300, 256, 4, 200, 250, 96, 7, page);
            for (int i = 0; i < 4; i++)
                for (int j = 0; j < 256; j++)
                    ASSERT_EQ(px(j, 300 + i),
                              texel_fetch((200 + j) & 255, (250 + i) & 255, page, 96, 7) & 0xFFFF)
                        << depth << " " << window << " " << j << "," << i;
        }
}

TEST_F(Sprites, ScaleTwoCoversEachTexelWithATwoByTwoBlock) {
    sw_renderer_set_scale(2);
    sw_draw_textured_rect(10, 300, 8, 8, 0, 0, 0, 0, kPage);
    for (int q = 0; q < 16; q++) EXPECT_EQ(hires(20 + q, 601), rgb24(texel(q / 2, 0))) << q;
    EXPECT_EQ(hires(20, 602), rgb24(texel(0, 1)));
}

TEST_F(Sprites, ScaledSpriteUsesEachTexelTwiceAndNeverTheEnd) {
    sw_draw_textured_rect_scaled(0, 300, 128, 1, 0, 0, 64, 1, 0, 0, kPage);
    for (int m = 0; m < 128; m++) EXPECT_EQ(px(m, 300), texel(m / 2, 0)) << m;
}

TEST_F(Sprites, ScaledSpriteMirrorsWhenTheEndIsBelowTheStart) {
    sw_draw_textured_rect_scaled(0, 300, 64, 2, 64, 0, 0, 2, 0, 0, kPage);
    EXPECT_EQ(px(0, 300), texel(64, 0));
    EXPECT_EQ(px(63, 300), texel(1, 0));
    EXPECT_EQ(px(63, 301), texel(1, 1));
    sw_draw_textured_rect_scaled(0, 310, 0, 5, 0, 0, 8, 8, 0, 0, kPage);
    EXPECT_EQ(lit(0, 310, 1023, 320), 0);
}

TEST_F(Sprites, FilteredSpriteAtTexelCentresIsExact) {
    sw_set_texture_filter(1);
    sw_draw_textured_rect(10, 300, 8, 8, 0, 0, 0, 0, kPage);
    // The bias puts each sample 1/64 before the texel centre, mixing in a little of the left and upper
    // neighbours: the first pixel's neighbours are clamped to its own texel, so it comes out exact;
    // the second loses its red 1 (64,512 / 65,536 truncates to 0).
    EXPECT_EQ(px(10, 300), texel(0, 0));
    EXPECT_EQ(px(11, 300), rgb15(0, 0, 16));
    EXPECT_EQ(sw_state.u_min, 0);
    EXPECT_EQ(sw_state.u_max, 7);
}

using Lines = SoftwareRaster;

TEST_F(Lines, FlatLinePlotsBothEnds) {
    sw_draw_line(0, 0, 3, 1, kWhite);
    EXPECT_EQ(lit(0, 0, 10, 10), 4);
    EXPECT_EQ(px(0, 0), kWhite);
    EXPECT_EQ(px(1, 0), kWhite);
    EXPECT_EQ(px(2, 1), kWhite);
    EXPECT_EQ(px(3, 1), kWhite);
}

TEST_F(Lines, LineIsClippedPointByPoint) {
    sw_set_draw_area(0, 0, 9, 9);
    sw_draw_line(-5, 5, 20, 5, kWhite);
    EXPECT_EQ(lit(0, 0, 1023, 511), 10);
    sw_draw_line(1020, 500, 1030, 500, kWhite);
    EXPECT_EQ(lit(0, 0, 1023, 511), 10);
}

TEST_F(Lines, ShadedLineStepsTheColour) {
    sw_draw_shaded_line(0, 0, 0, 31, 0, rgb15(31, 0, 0));
    for (int k = 0; k <= 31; k++) EXPECT_EQ(px(k, 0), rgb15(k, 0, 0)) << k;
    sw_draw_shaded_line(0, 2, rgb15(0, 31, 0), 2, 10, rgb15(0, 0, 16));
    // n = 8: green 31 - k * 31 / 8 and blue k * 16 / 8, truncated toward zero.
    EXPECT_EQ(px(1, 6), rgb15(0, 31 - 4 * 31 / 8, 8));
}

TEST_F(Lines, SinglePointIsDrawnOnceInTheFirstColour) {
    px(5, 5) = rgb15(1, 0, 0);
    sw_set_semi_transparency(1, 1);
    sw_draw_shaded_line(5, 5, rgb15(10, 0, 0), 5, 5, rgb15(20, 0, 0));
    EXPECT_EQ(px(5, 5), rgb15(11, 0, 0));
}

TEST_F(Lines, ScaledCopyGetsABlockPerPoint) {
    sw_renderer_set_scale(2);
    sw_draw_line(3, 3, 4, 3, kWhite);
    EXPECT_EQ(hires(6, 6), 0xFFFFFFu);
    EXPECT_EQ(hires(9, 7), 0xFFFFFFu);
    EXPECT_EQ(hires(10, 6), 0u);
    EXPECT_EQ(hires(6, 8), 0u);
}

}  // namespace

}  // namespace software_rect_line_test
