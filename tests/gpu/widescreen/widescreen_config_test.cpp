// Widescreen configuration: ratio from the aspect, the x margin and its variants, guard clamps and
// the screen immediates.
#include <gtest/gtest.h>

#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/culling/ws_cull.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_title_config.h"
#include "widescreen_fixture.h"

namespace widescreen_config_test {

namespace {

using wsgpu::show_display;

class WsConfigTest : public wsgpu::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);  // every frame is a wide frame
    }
};

TEST_F(WsConfigTest, RatioFollowsTheAspectInExpandedViewOnly) {
    struct Case {
        int32_t w, h, mode, num, den;
    } cases[] = {
        {16, 9, 1, 4, 3}, {21, 9, 1, 7, 4}, {32, 9, 1, 8, 3}, {4, 3, 1, 1, 1},
        {0, 0, 1, 1, 1},  {16, 9, 2, 1, 1}, {16, 9, 0, 1, 1},
    };
    for (const Case& c : cases) {
        gpu_ws_configure(c.w, c.h, 0, 0, c.mode);
        int32_t p = 0, q = 0;
        gpu_ws_ratio(&p, &q);
        EXPECT_EQ(p, c.num) << c.w << ":" << c.h << " mode " << c.mode;
        EXPECT_EQ(q, c.den) << c.w << ":" << c.h << " mode " << c.mode;
    }
}

TEST_F(WsConfigTest, MarginOfTheExpandedViewByDisplayWidth) {
    struct Case {
        uint32_t display;
        int32_t w, h, guard, margin;
    } cases[] = {
        {wsgpu::k320, 16, 9, 0, 53}, {wsgpu::k640, 16, 9, 0, 107}, {wsgpu::k320, 16, 9, 12, 65},
        {wsgpu::k320, 21, 9, 0, 120}, {wsgpu::k320, 4, 3, 12, 0},  {wsgpu::k512, 16, 9, 0, 85},
    };
    for (const Case& c : cases) {
        show_display(c.display);
        gpu_ws_set_cull_guard_pixels(c.guard);
        gpu_ws_configure(c.w, c.h, 0, 0, 1);
        EXPECT_EQ(psx_ws_x_margin(), c.margin) << c.display << " " << c.w << ":" << c.h << " guard " << c.guard;
    }
}

TEST_F(WsConfigTest, ANarrowDisplayUsesTheHalfWidthOf160) {
    gpu_write_gp1(0x06000000 | 0x390u << 12 | 0x260);  // a 40-pixel-wide range
    gpu_ws_set_cull_guard_pixels(5);
    wide(1);
    EXPECT_EQ(psx_ws_x_margin(), 53 + 5);
}

TEST_F(WsConfigTest, TheOverrideWinsButNotOverLocalViewOnly) {
    wide(2);
    EXPECT_EQ(psx_ws_x_margin(), 53);
    gpu_ws_set_margin_override(0);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    gpu_ws_set_margin_override(-1);
    EXPECT_EQ(psx_ws_x_margin(), 53);
    gpu_ws_set_margin_override(9);
    gpu_ws_set_local_view_only(1);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    gpu_ws_set_local_view_scope(1);
    EXPECT_EQ(psx_ws_x_margin(), 9);
}

TEST_F(WsConfigTest, NativeWideMarginIsTheOffsetAndZeroAtFourThree) {
    gpu_ws_set_cull_guard_pixels(7);
    wide(2);
    EXPECT_EQ(psx_ws_x_margin(), 53 + 7);
    wide(2, 4, 3);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    // A configured view window doubles the offset.
    gpu_ws_set_view_anchor(0x80010000u, 0x80010002u, 0x80010004u, 0x80010006u);
    wide(2);
    EXPECT_EQ(psx_ws_x_margin(), 2 * 53 + 7);
}

TEST_F(WsConfigTest, ModeOffHasNoMargin) {
    wide(0);
    EXPECT_EQ(psx_ws_x_margin(), 0);
    EXPECT_EQ(psx_ws_activation_margin(), 0);
}

TEST_F(WsConfigTest, GuardPixelsAreClamped) {
    struct Case {
        int32_t given, margin;
    } cases[] = {{300, 53 + 256}, {-5, 53}, {256, 53 + 256}, {0, 53}};
    wide(1);
    for (const Case& c : cases) {
        gpu_ws_set_cull_guard_pixels(c.given);
        EXPECT_EQ(psx_ws_x_margin(), c.margin) << c.given;
    }
    gpu_ws_set_cull_guard_pixels(0);
    gpu_ws_set_activation_guard_pixels(300);
    EXPECT_EQ(psx_ws_activation_margin(), 53 + 256);
    gpu_ws_set_activation_guard_pixels(-5);
    EXPECT_EQ(psx_ws_activation_margin(), 53);
}

TEST_F(WsConfigTest, MarginRescaledTo320) {
    struct Case {
        uint32_t display;
        int32_t margin, margin_320;
    } cases[] = {{wsgpu::k320, 53, 53}, {wsgpu::k640, 107, 54}, {wsgpu::k512, 85, 53}, {wsgpu::k256, 43, 54}};
    wide(1);
    for (const Case& c : cases) {
        show_display(c.display);
        EXPECT_EQ(psx_ws_x_margin(), c.margin) << c.display;
        EXPECT_EQ(psx_ws_x_margin_320(), c.margin_320) << c.display;
    }
}

TEST_F(WsConfigTest, PreciseNclipNeedsTheOptionAndAMargin) {
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0);
    gpu_ws_set_precise_nclip(1);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 0);
    wide(1);
    EXPECT_EQ(gpu_ws_precise_nclip_enabled(), 1);
    gpu_ws_set_precise_nclip(0);
    EXPECT_EQ(pgxp_enabled(), 0) << "the option off releases precise geometry";
}

TEST_F(WsConfigTest, BooleanSettersLookAtTheLow32Bits) {
    gpu_ws_set_clear_reveal(1);
    EXPECT_EQ(gpu_ws_clear_reveal(), 1);
    gpu_ws_set_clear_reveal(0);
    EXPECT_EQ(gpu_ws_clear_reveal(), 0);
    gpu_ws_set_nw_flat_backdrop(-1);
    EXPECT_EQ(gpu_ws_nw_flat_backdrop_enabled(), 1);
}

TEST_F(WsConfigTest, LeftHudRangeIsMaskedTo29Bits) {
    gpu_ws_set_nw_left_hud_packet_range(0x80100000u, 0xA0100400u);
    uint32_t low = 0, high = 0;
    EXPECT_EQ(gpu_ws_left_hud_range(&low, &high), 1);
    EXPECT_EQ(low, 0x00100000u);
    EXPECT_EQ(high, 0x00100400u);
}

TEST_F(WsConfigTest, CullImmediatesKeepTheirDefaultsWithoutAList) {
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 1);
    EXPECT_EQ(psx_ws_is_cull_w_imm(321), 1);
    gpu_ws_set_cull_imms(nullptr, 0, nullptr, 3);
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 1);
    const uint32_t width[] = {331};
    gpu_ws_set_cull_imms(width, 1, nullptr, 0);
    EXPECT_EQ(psx_ws_is_cull_w_imm(320), 0);
    EXPECT_EQ(psx_ws_is_cull_w_imm(331), 1);
}

}  // namespace

}  // namespace widescreen_config_test
