// Native-wide target and view window, and the local viewport of a split screen.
#include <gtest/gtest.h>

#include "gpu/gpu_state.h"
#include "gpu/widescreen/views/ws_netplay_viewport.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_title_config.h"
#include "gpu/widescreen/views/ws_view.h"
#include "gpu/widescreen/views/ws_viewport.h"
#include "widescreen_fixture.h"

namespace widescreen_view_test {

namespace {

constexpr uint32_t kAnchor = 0x800E1000u, kLower = 0x800E1002u, kUpper = 0x800E1004u, kEnable = 0x800E1006u;

class WsViewTest : public wsgpu::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);
    }
    void anchor(int16_t x, int16_t lo, int16_t hi, bool enabled = true) {
        gpu_ws_set_view_anchor(kAnchor, kLower, kUpper, kEnable);
        poke_half(kAnchor, uint16_t(x));
        poke_half(kLower, uint16_t(lo));
        poke_half(kUpper, uint16_t(hi));
        poke_half(kEnable, enabled ? 1 : 0);
        ws_view_sample();
    }
    static void split_drawn() { g_gpu.split_age_left = g_gpu.split_age_right = 0; }
};

void expect_window(int32_t left, int32_t right, int32_t shift, int32_t left_pad, int32_t right_pad) {
    const WsViewWindow w = ws_view_window();
    EXPECT_EQ(w.left_reveal, left);
    EXPECT_EQ(w.right_reveal, right);
    EXPECT_EQ(w.shift, shift);
    EXPECT_EQ(w.left_pad, left_pad);
    EXPECT_EQ(w.right_pad, right_pad);
}

TEST_F(WsViewTest, OffsetExtraAndPresentWidth) {
    struct Case {
        uint32_t display;
        int32_t w, h, mode, offset, extra, present;
    } cases[] = {
        {wsgpu::k320, 16, 9, 2, 53, 106, 426}, {wsgpu::k640, 16, 9, 2, 107, 214, 854},
        {wsgpu::k320, 21, 9, 2, 120, 240, 560}, {wsgpu::k320, 4, 3, 2, 0, 0, 320},
        {wsgpu::k320, 16, 9, 1, 0, 0, 320},
    };
    for (const Case& c : cases) {
        wsgpu::show_display(c.display);
        gpu_ws_configure(c.w, c.h, 0, 0, c.mode);
        EXPECT_EQ(ws_nw_configured_offset(), c.offset) << c.display << " " << c.w << ":" << c.h;
        EXPECT_EQ(ws_nw_extra(), c.extra) << c.display << " " << c.w << ":" << c.h;
        EXPECT_EQ(ws_nw_present_width(), c.present) << c.display << " " << c.w << ":" << c.h;
    }
}

TEST_F(WsViewTest, ExtraIsZeroOnAFourThreeFrame) {
    gpu_ws_set_full_2d(0);
    wide(2);
    EXPECT_EQ(ws_nw_configured_offset(), 53);
    EXPECT_EQ(ws_nw_extra(), 0);
    EXPECT_EQ(ws_native_wide_active(), 0);
}

TEST_F(WsViewTest, ViewWindowFromTheCamera) {
    wide(2);
    anchor(100, 100, 2000);  // at the level's left bound
    expect_window(0, 106, -53, 0, 0);
    anchor(120, 100, 140);  // a level 40 wide, camera in the middle
    expect_window(20, 20, 0, 33, 33);
    anchor(1000, 100, 2000);  // room on both sides
    expect_window(53, 53, 0, 0, 0);
    anchor(100, 100, 2000, false);  // the enable byte off: symmetric
    expect_window(53, 53, 0, 0, 0);
}

TEST_F(WsViewTest, StaleWindowsAreIgnored) {
    wide(2);
    anchor(100, 100, 2000);
    frame_ += 1;
    expect_window(0, 106, -53, 0, 0);
    frame_ += 1;
    expect_window(53, 53, 0, 0, 0);
}

TEST_F(WsViewTest, BoundsOverride) {
    wide(2);
    gpu_ws_set_view_anchor(kAnchor, kLower, kUpper, kEnable);
    gpu_ws_set_view_bounds_override(1, 500, 400);  // upper below lower: not taken
    anchor(100, 100, 2000);
    expect_window(0, 106, -53, 0, 0);
}

TEST_F(WsViewTest, AWideDisplayHasNoViewWindow) {
    wsgpu::show_display(wsgpu::k512);
    wide(2);
    anchor(100, 100, 2000);
    EXPECT_EQ(ws_view_enabled(), 0);
    gpu_ws_set_manual_view_anchor(1, 10);
    EXPECT_EQ(ws_view_enabled(), 0);
}

TEST_F(WsViewTest, ManualAnchorClampsToTheOffset) {
    wide(2);
    gpu_ws_set_manual_view_anchor(1, 500);
    EXPECT_EQ(ws_view_enabled(), 1);
    expect_window(106, 0, 53, 0, 0);
    gpu_ws_set_manual_view_anchor(1, -7);
    expect_window(46, 60, -7, 0, 0);
    gpu_ws_set_manual_view_anchor(0, 0);
    EXPECT_EQ(ws_view_enabled(), 0);
}

TEST_F(WsViewTest, LocalViewportLayoutForPlayerTwo) {
    wsgpu::show_display(wsgpu::k640, 64);
    wide(2);
    gpu_ws_set_netplay_local_viewport(1, 1);
    int32_t base = 0, width = 0, present = 0, offset = 0;
    EXPECT_EQ(ws_local_viewport_layout(&base, &width, &present, &offset), 0);  // no split drawn
    split_drawn();
    ASSERT_EQ(ws_local_viewport_layout(&base, &width, &present, &offset), 1);
    EXPECT_EQ(base, 64 + 320);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(present, 852);
    EXPECT_EQ(offset, 266);
    EXPECT_EQ(ws_disp_w(), 320);
    EXPECT_EQ(ws_disp_x(), 384);
    EXPECT_EQ(gpu_ws_netplay_local_viewport_width(), 852);
    EXPECT_EQ(ws_nw_configured_offset(), 266);
}

TEST_F(WsViewTest, TheSplitGateAndStaleSplitCountersBlockTheLayout) {
    wsgpu::show_display(wsgpu::k640);
    wide(2);
    gpu_ws_set_netplay_local_viewport(1, 0);
    split_drawn();
    const uint32_t values[] = {5};
    gpu_ws_set_local_viewport_state_gate(0x800E2000u, values, 1);
    EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(gpu_last_frame_vertical_split_screen(), 0);
    poke_word(0x800E2000u, 5);
    EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 1);
    g_gpu.split_age_left = 255;  // no left half drawn for a while
    EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(WsViewTest, WidthSitesWidenTheTitlesViewportWidth) {
    const uint32_t site = 0x80050000u;
    gpu_ws_set_local_viewport_width_sites(&site, 1);
    EXPECT_EQ(psx_ws_is_local_viewport_width_site(0xA0050000u), 1);
    wsgpu::show_display(wsgpu::k640);
    wide(1);
    gpu_ws_set_netplay_local_viewport(1, 0);
    split_drawn();
    EXPECT_EQ(psx_ws_local_viewport_width(320), 427);
    wsgpu::show_display(wsgpu::k512);
    EXPECT_EQ(psx_ws_local_viewport_width(320), 320);
    gpu_ws_set_netplay_local_viewport(0, 0);
    wsgpu::show_display(wsgpu::k640);
    EXPECT_EQ(psx_ws_local_viewport_width(320), 320);
}

}  // namespace

}  // namespace widescreen_view_test
