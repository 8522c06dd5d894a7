// Primitive transforms on the packet under execution: squeeze about anchors, which tag wins, tag age,
// native-wide shifts, backdrop stretch, radial masks, reveal edges and feedback spans.
#include <gtest/gtest.h>

#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_tags.h"
#include "gpu/widescreen/ws_transforms.h"
#include "widescreen_packet_fixture.h"

namespace widescreen_transforms_test {

namespace {

constexpr uint32_t kSprite[4] = {0x64808080, 0, 0, 0x00100010};

class Transforms : public wsgpu::WsPacketTest {
protected:
    // Expanded view 16:9 (4:3 squeeze) with a sprite tag of anchor x on the node at 0x2000.
    void sprite_tag(int32_t anchor_x) {
        gpu_ws_configure(16, 9, 0x1F800000, 0, 1);
        wide_frames();
        anchor_ = uint32_t(anchor_x) & 0xFFFF;
        CPUState cpu{};
        cpu.r[4] = 0x2000;
        cpu.read_word = [](uint32_t) { return anchor_; };
        psx_ws_sprite_tag(&cpu);
        set_current(0x2004, {kSprite[0], kSprite[1], kSprite[2], kSprite[3]});
    }
    static inline uint32_t anchor_ = 0;
};

TEST_F(Transforms, SqueezeTowardsASpriteTagAnchor) {
    sprite_tag(0);
    struct Case {
        int32_t x, new_x;
    } cases[] = {{10, 8}, {-7, -5}, {0, 0}, {320, 240}};
    for (const Case& c : cases) {
        int32_t x = c.x, y = 0, h = 100;
        EXPECT_EQ(ws_sprt_fixed_transform(&x, &y, 100, &h), 75) << c.x;
        EXPECT_EQ(x, c.new_x) << c.x;
    }
}

TEST_F(Transforms, ATagAppliesForTwoFramesAfterItsOwn) {
    sprite_tag(320);
    int32_t anchor = 0;
    advance(2);
    EXPECT_EQ(ws_tagged_anchor(nullptr, &anchor), 1);
    EXPECT_EQ(anchor, 320);
    advance(1);
    EXPECT_EQ(ws_tagged_anchor(nullptr, &anchor), 0);
}

TEST_F(Transforms, AnExplicitHudAnchorOverridesTheSpriteTag) {
    sprite_tag(0);
    node(0x2000, {kSprite[0], kSprite[1], kSprite[2], kSprite[3]});
    ASSERT_EQ(gpu_ws_tag_hud_prim(0x2000, 1), 1);
    int32_t anchor = -1;
    EXPECT_EQ(ws_tagged_anchor(nullptr, &anchor), 0);
    int32_t x = 300, y = 0, w = 16, h = 16;
    ASSERT_EQ(ws_auto_ui_transform_rect(&x, &y, &w, &h), 1);
    EXPECT_EQ(x, 305) << "squeezed towards the right edge: 320 + near(3 * -20 / 4)";
    EXPECT_EQ(w, 12);
}

TEST_F(Transforms, ThirdsRuleUnderHudSpriteSquash) {
    gpu_ws_configure(16, 9, 0, 1, 1);
    wide_frames();
    set_current(0xFFFFFFFFu, {kSprite[0]});
    struct Case {
        int32_t x, new_x;
    } cases[] = {{0, 0}, {100, 115}, {300, 305}, {96, 72}};
    for (const Case& c : cases) {
        int32_t x = c.x, y = 0, h = 16;
        ASSERT_EQ(ws_sprt_fixed_transform(&x, &y, 16, &h), 12) << c.x;
        EXPECT_EQ(x, c.new_x) << c.x;
    }
}

TEST_F(Transforms, NativeWideShiftsNeedAnOffset) {
    gpu_ws_set_nw_hud_corners(1);
    gpu_ws_configure(4, 3, 0, 0, 2);
    wide_frames();
    EXPECT_EQ(ws_nw_hud_shift(8, 10), 0) << "a 4:3 aspect has no offset";
    gpu_ws_configure(16, 9, 0, 0, 2);
    struct Case {
        int32_t x, w, shift;
    } cases[] = {{8, 10, -53}, {150, 20, 0}, {300, 10, 53}};
    for (const Case& c : cases) EXPECT_EQ(ws_nw_hud_shift(c.x, c.w), c.shift) << c.x;
    int32_t xs[2] = {290, 300};
    ws_nw_hud_shift_vertices(xs, 2);
    EXPECT_EQ(xs[0], 343);
    EXPECT_EQ(xs[1], 353);
}

TEST_F(Transforms, BackdropQuadStretchesAcrossTheWideScreen) {
    gpu_ws_set_nw_backdrop(1);
    wide(2);
    wide_frames();
    int32_t x[4] = {0, 320, 0, 320}, y[4] = {0, 0, 240, 240};
    ws_nw_backdrop_stretch_quad(x, y);
    EXPECT_EQ(x[0], -53);
    EXPECT_EQ(x[1], 373);
    int32_t small_x[4] = {100, 200, 100, 200}, small_y[4] = {0, 0, 240, 240};
    ws_nw_backdrop_stretch_quad(small_x, small_y);
    EXPECT_EQ(small_x[0], 100) << "not spanning the screen";
}

TEST_F(Transforms, RadialMaskScalesAboutTheCentreAndRevealEdgesNameTheirSides) {
    wide(2);
    wide_frames();
    const uint32_t quad[5] = {0x28000000, 0, 0x00000010, 0x00100000, 0x00100010};
    node(0x3000, {quad[0], quad[1], quad[2], quad[3], quad[4]});
    ASSERT_EQ(gpu_ws_tag_radial_screen_mask_quad(0x3000, 2.0f), 1);
    set_current(0x3004, {quad[0], quad[1], quad[2], quad[3], quad[4]});
    int32_t x[4] = {150, 170, 150, 170}, y[4] = {110, 110, 130, 130};
    ASSERT_EQ(ws_nw_radial_mask_transform(x, y), 1);
    EXPECT_EQ(x[0], 140);
    EXPECT_EQ(x[1], 180);
    EXPECT_EQ(y[2], 140);
    struct Case {
        int edges, code;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}};
    for (const Case& c : cases) {
        ASSERT_EQ(gpu_ws_tag_reveal_edge_quad(0x3000, c.edges), 1);
        EXPECT_EQ(ws_nw_reveal_edges(5), c.code) << c.edges;
    }
    EXPECT_EQ(ws_nw_reveal_edges(9), 0) << "another word count";
}

TEST(WsFeedbackSpans, EdgesTheRectangleCrosses) {
    struct Case {
        int32_t x, w, count;
    } cases[] = {{-10, 20, 1}, {300, 40, 1}, {-10, 340, 2}, {10, 20, 0}};  // left edge, right edge, both, none
    for (const Case& c : cases) {
        WsFeedbackSpan out[2] = {};
        EXPECT_EQ(ws_feedback_rect_spans(c.x, c.w, 0, 0, 320, 53, out), c.count) << "a display at column 0, " << c.x;
        EXPECT_EQ(ws_feedback_rect_spans(c.x + 1, c.w, 0, 1, 320, 53, out), c.count) << c.x;
        EXPECT_EQ(ws_feedback_rect_spans(c.x, 0, 0, 0, 320, 53, out), 0) << "an empty rectangle";
        EXPECT_EQ(ws_feedback_rect_spans(c.x, c.w, 0, 0, 0, 53, out), 0) << "an empty display";
    }
    WsFeedbackSpan out[2] = {};
    ASSERT_EQ(ws_feedback_rect_spans(90, 300, 100, 100, 200, 16, out), 2);
    EXPECT_EQ(out[0].column, 84);
    EXPECT_EQ(out[0].source_column, 94);
    EXPECT_EQ(out[1].column, 300);
    EXPECT_EQ(out[1].source_column, 310);
}

}  // namespace

}  // namespace widescreen_transforms_test
