// The draw query: page, depth and palette from the draw's arguments, and texel bounds after the
// texture window, taken over the whole range because the window can fold it.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/textures/draw_query.h"

namespace draw_query_test {

namespace {

// The texture-window word: masks and offsets in units of 8 texels.
uint32_t window(uint32_t mask_x, uint32_t mask_y, uint32_t offset_x, uint32_t offset_y) {
    return mask_x | mask_y << 5 | offset_x << 10 | offset_y << 15;
}

TEST(DrawQuery, BoundsAfterTheWindow) {
    const std::vector<uint16_t> vram(524288);
    const struct {
        const char* name;
        int rect[4];
        uint32_t window;
        int u_min, u_max, v_min, v_max;
    } cases[] = {
        {"no window", {3, 4, 200, 100}, 0, 3, 200, 4, 100},
        {"mask 0 with an offset", {3, 4, 200, 100}, window(0, 0, 31, 31), 3, 200, 4, 100},
        // Mask 1 clears bit 3 of u: 0..15 folds onto 0..7, not onto the end points' 0 and 7.
        {"folding mask", {0, 0, 15, 15}, window(1, 1, 0, 0), 0, 7, 0, 7},
        {"folding range ends mid-way", {6, 0, 9, 0}, window(1, 0, 0, 0), 0, 7, 0, 0},
        {"mask with its offset bit", {0, 0, 7, 7}, window(1, 1, 1, 1), 8, 15, 8, 15},
    };
    for (const auto& c : cases) {
        HdTextureDrawQuery q{};
        ASSERT_TRUE(hd_texture_draw_query_build(0x0000, 0, 0, c.rect, c.window, vram.data(), &q)) << c.name;
        EXPECT_EQ(q.u_min, c.u_min) << c.name;
        EXPECT_EQ(q.u_max, c.u_max) << c.name;
        EXPECT_EQ(q.v_min, c.v_min) << c.name;
        EXPECT_EQ(q.v_max, c.v_max) << c.name;
    }
}

TEST(DrawQuery, PageDepthAndPaletteFromTheArguments) {
    const std::vector<uint16_t> vram(524288);
    const int rect[4] = {0, 0, 1, 1};
    HdTextureDrawQuery q{};
    ASSERT_TRUE(hd_texture_draw_query_build(0x011F, 48, 490, rect, 0, vram.data(), &q));
    EXPECT_EQ(q.page_x, 960);
    EXPECT_EQ(q.page_y, 256);
    EXPECT_EQ(q.depth, 2);
    EXPECT_EQ(q.clut_x, 48);
    EXPECT_EQ(q.clut_y, 490);
    EXPECT_EQ(q.vram, vram.data());
    EXPECT_EQ(q.vram_words, 524288u);
}

TEST(DrawQuery, Refusals) {
    const std::vector<uint16_t> vram(524288);
    const struct {
        const char* name;
        uint16_t texpage;
        int rect[4];
    } cases[] = {
        {"depth 3", 0x0180, {0, 0, 1, 1}},  {"negative u", 0, {-1, 0, 1, 1}}, {"negative v", 0, {0, -1, 1, 1}},
        {"u of 256", 0, {0, 0, 256, 1}},    {"v of 256", 0, {0, 0, 1, 256}}, {"reversed u", 0, {5, 0, 4, 1}},
        {"reversed v", 0, {0, 5, 1, 4}},
    };
    for (const auto& c : cases) {
        HdTextureDrawQuery q{};
        EXPECT_FALSE(hd_texture_draw_query_build(c.texpage, 0, 0, c.rect, 0, vram.data(), &q)) << c.name;
    }
    const int rect[4] = {0, 0, 1, 1};
    HdTextureDrawQuery q{};
    EXPECT_FALSE(hd_texture_draw_query_build(0, 0, 0, nullptr, 0, vram.data(), &q));
    EXPECT_FALSE(hd_texture_draw_query_build(0, 0, 0, rect, 0, nullptr, &q));
}

}  // namespace

}  // namespace draw_query_test
