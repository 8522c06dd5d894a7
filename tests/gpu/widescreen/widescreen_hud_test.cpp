// A HUD drawn through GP0 with widescreen on: in native-wide mode the score at the left edge and
// the map at the right move out to the edges of the 16:9 picture and a full-screen fade covers all
// of it; in expanded view the prepass groups a HUD list and the digits are squeezed to the right edge.
#include <gtest/gtest.h>

#include <utility>

#include "gpu/gp0/gp0_intake.h"
#include "gpu/software/sw_backend.h"
#include "gpu/software/sw_internal.h"
#include "gpu/vram.h"
#include "gpu/widescreen/ws_prepass.h"
#include "gpu/widescreen/ws_tags.h"
#include "gpu/widescreen/views/ws_view.h"
#include "widescreen_software_fixture.h"

namespace widescreen_hud_test {

namespace {

constexpr uint32_t kScore = 0x0000FF;  // red
constexpr uint32_t kMap = 0x00FF00;    // green
constexpr uint32_t kFade = 0xF00000;   // blue

class WideHud : public wsgpu::WsSoftwareTest {
protected:
    static void draw_area() {
        gpu_write_gp0(0xE3000000);
        gpu_write_gp0(0xE4000000 | 239u << 10 | 319);
        gpu_write_gp0(0xE5000000);
    }
    // GP0(60h)/(62h): a flat rectangle, from guest address source (all ones: not from memory).
    static void rect(uint32_t color, int32_t x, int32_t y, int32_t w, int32_t h, bool semi = false,
                     uint32_t source = 0xFFFFFFFFu) {
        gpu_set_gp0_source(source);
        gpu_write_gp0((semi ? 0x62000000u : 0x60000000u) | color);
        gpu_write_gp0(uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF));
        gpu_write_gp0(uint32_t(h) << 16 | uint32_t(w));
        gpu_set_gp0_source(0xFFFFFFFFu);
    }
    static uint16_t wide_pixel(int x, int y) {
        return sw_state.wide_selected[size_t(y) * size_t(sw_state.scale * sw_state.wide_width) + size_t(x)];
    }
    // The first and last wide columns of row y holding colour c (-1 when none).
    static std::pair<int, int> columns_of(int y, uint16_t c) {
        int first = -1, last = -1;
        for (int x = 0; x < sw_state.wide_width; x++) {
            if (wide_pixel(x, y) != c) continue;
            if (first < 0) first = x;
            last = x;
        }
        return {first, last};
    }
    static uint16_t c15(uint32_t c) {
        return uint16_t(((c >> 3) & 0x1F) | (((c >> 11) & 0x1F) << 5) | (((c >> 19) & 0x1F) << 10));
    }
};

TEST_F(WideHud, ScoreAndMapMoveToTheWideEdgesAndTheFadeCoversTheWideScreen) {
    gpu_ws_set_nw_hud_corners(1);
    wide(2);
    draw_area();
    ASSERT_NE(sw_state.wide_selected, nullptr);
    const int32_t offset = ws_nw_configured_offset();
    ASSERT_EQ(offset, 53) << "16:9 beside a 320-pixel display";
    ASSERT_EQ(sw_state.wide_margin, offset);

    rect(kFade, 0, 0, 320, 240, true);
    rect(kScore, 8, 8, 24, 8);
    rect(kMap, 280, 8, 32, 32);

    const uint16_t half_fade = c15(kFade) >> 1 & 0x3DEF;
    for (int y : {0, 100, 239}) {
        EXPECT_NE(wide_pixel(0, y), 0) << "left edge of the wide screen, row " << y;
        EXPECT_NE(wide_pixel(sw_state.wide_width - 1, y), 0) << "right edge, row " << y;
        EXPECT_EQ(wide_pixel(200, y), half_fade) << "row " << y;
    }
    EXPECT_EQ(columns_of(10, c15(kScore)), std::make_pair(8, 31)) << "the score keeps its distance from the left edge";
    EXPECT_EQ(columns_of(10, c15(kMap)), std::make_pair(280 + 2 * 53, 311 + 2 * 53))
        << "the map keeps its distance from the right edge";
}

TEST_F(WideHud, HudCornersOffLeavesTheHudInTheFourByThreePicture) {
    wide(2);
    draw_area();
    ASSERT_NE(sw_state.wide_selected, nullptr);
    rect(kScore, 8, 8, 24, 8);
    EXPECT_EQ(columns_of(10, c15(kScore)), std::make_pair(8 + 53, 31 + 53));
}

// A mod anchors the map left and the score right through tags on their packets in guest RAM.
TEST_F(WideHud, ExplicitAnchorsFollowTheTagsOfTheirPackets) {
    wide(2);
    draw_area();
    node(0x8000, {0x60000000u | kScore, 8u << 16 | 150, 8u << 16 | 24});
    node(0x8100, {0x60000000u | kMap, 8u << 16 | 8, 32u << 16 | 32});
    ASSERT_EQ(gpu_ws_tag_hud_prim(0x8000, 1), 1);
    ASSERT_EQ(gpu_ws_tag_hud_prim(0x8100, -1), 1);
    rect(kScore, 150, 8, 24, 8, false, 0x8004);
    rect(kMap, 8, 8, 32, 32, false, 0x8104);
    EXPECT_EQ(columns_of(10, c15(kScore)), std::make_pair(150 + 2 * 53, 173 + 2 * 53)) << "right anchor";
    EXPECT_EQ(columns_of(10, c15(kMap)), std::make_pair(8, 39)) << "left anchor";
    advance(3);
    rect(kMap, 8, 8, 32, 32, false, 0x8104);
    EXPECT_EQ(columns_of(20, c15(kMap)).second, 39 + 53) << "the tag is three frames old";
}

// Expanded view: the prepass groups two digits of the top layer; drawn, they are squeezed by 3/4
// towards the right edge while a backdrop one layer down stays dropped.
TEST_F(WideHud, ExpandedViewSqueezesAPrepassGroupToTheRightEdge) {
    gpu_ws_set_auto_ui_squash(1);
    wide(1);
    wide_frames();
    draw_area();
    // Layer 0 (after the first empty node): a large backdrop; layer 1: two digits.
    node(0x9000, {}, 0x9010);
    node(0x9010, {0x60000000u | kFade, 20u << 16 | 20, 200u << 16 | 200}, 0x9020);
    node(0x9020, {}, 0x9030);
    node(0x9030, {0x60000000u | kScore, 10u << 16 | 280, 8u << 16 | 8, 0x60000000u | kScore, 10u << 16 | 290,
                  8u << 16 | 8});
    gpu_ws_prepass_linked_list(0x9000);
    ASSERT_EQ(ws_prepass_item_count(), 2u);
    rect(kScore, 280, 10, 8, 8, false, 0x9034);
    rect(kScore, 290, 10, 8, 8, false, 0x9040);
    // squeeze(280, 320) = 320 + near(3 * -40 / 4) = 290, width 6; squeeze(290, 320) = 297 (-22.5 rounds away).
    const uint16_t* vram = gpu_get_vram_ptr();
    auto lit = [&](int x) { return vram[12 * 1024 + x] == c15(kScore); };
    EXPECT_FALSE(lit(289));
    EXPECT_TRUE(lit(290));
    EXPECT_TRUE(lit(295));
    EXPECT_FALSE(lit(296));
    EXPECT_TRUE(lit(297));
    EXPECT_TRUE(lit(302));
    EXPECT_FALSE(lit(303));
}

}  // namespace

}  // namespace widescreen_hud_test
