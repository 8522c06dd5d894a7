// Widescreen branches of GP0 execution, driven by a scripted widescreen layer.
#include <gtest/gtest.h>

#include "tests/gpu/fake_backend.h"
#include "tests/gpu/fake_widescreen.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"

#include <cstring>

namespace widescreen_branches_test {

namespace {

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }
std::vector<double> args(std::initializer_list<double> a) { return a; }

uint64_t frame = 5;

class WidescreenBranches : public testing::Test {
protected:
    void SetUp() override {
        fake_ws_start(&frame);
        // A 320 x 240 NTSC display at (0, 0).
        g_gpu.display_disabled = 0;
        g_gpu.hres1 = 1;
        g_gpu.h_display_x1 = 0x260;
        g_gpu.h_display_x2 = 0xC60;
        gp0({0xE3000000, 0xE4000000 | (239u << 10) | 319});
        fake_calls().clear();
        fake_ws().calls.clear();
    }
    void TearDown() override {
        gpu_ws_services_install(nullptr);
        gpu_set_host_hooks(nullptr);
    }
    FakeWs& ws = fake_ws();
};

TEST_F(WidescreenBranches, NeutralLayerSendsNoViewAndNoMargins) {
    gpu_ws_services_install(nullptr);
    gp0({0x20000000, vtx(0, 0), vtx(8, 0), vtx(0, 8)});
    EXPECT_TRUE(fake_calls_of("wide_set_view").empty());
    EXPECT_TRUE(fake_calls_of("wide_clear_margins").empty());
}

TEST_F(WidescreenBranches, ViewIsSetPerPacketAndMarginsClearedOncePerFrameAndRow) {
    ws.view_anchor = 1;
    ws.view_enabled = 1;
    ws.sample_a = 3;
    ws.sample_frame = 4;
    ws.view[0] = 1;
    ws.view[1] = 2;
    ws.view[2] = 3;
    ws.buffers = {0, 320};
    gp0({0x20000000, vtx(0, 0), vtx(8, 0), vtx(0, 8)});
    gp0({0x20000000, vtx(0, 0), vtx(8, 0), vtx(0, 8)});
    EXPECT_EQ(fake_calls_of("wide_set_view").back().args, args({1, 1, 2, 3}));
    auto clears = fake_calls_of("wide_clear_margins");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args, args({0, 0, 240, 0, 3}));
    frame = 6;
    gp0({0x20000000, vtx(0, 0), vtx(8, 0), vtx(0, 8)});
    EXPECT_EQ(fake_calls_of("wide_clear_margins").size(), 1u) << "sample from two frames ago: no clear";
    ws.sample_frame = 6;
    gp0({0x20000000, vtx(0, 0), vtx(8, 0), vtx(0, 8)});
    EXPECT_EQ(fake_calls_of("wide_clear_margins").size(), 2u);
    frame = 5;
}

TEST_F(WidescreenBranches, LeftHudPacketsAndExplicitAnchorsDropTheView) {
    ws.view_anchor = 1;
    ws.view_enabled = 1;
    ws.mode = WS_MODE_NATIVE_WIDE;
    ws.view[0] = 9;
    ws.hud_low = 0x1000;
    ws.hud_high = 0x2000;
    gpu_set_gp0_source(0x1800);
    gp0({0xE1000000});
    EXPECT_EQ(fake_calls_of("wide_set_view").back().args, args({1, 0, 0, 0}));
    gpu_set_gp0_source(0x2000);
    gp0({0xE1000000});
    EXPECT_EQ(fake_calls_of("wide_set_view").back().args, args({1, 9, 0, 0}));
    ws.explicit_anchor = 1;
    gp0({0xE1000000});
    EXPECT_EQ(fake_calls_of("wide_set_view").back().args, args({1, 0, 0, 0}));
}

TEST_F(WidescreenBranches, TaggedWorldPrimitivesDecodeSixteenBitX) {
    ws.arena = 1;
    ws.mode = WS_MODE_NATIVE_WIDE;
    ws.tagged_world = 1;
    ws.margin = 2000;
    gp0({0x40000000, 0x00050500, 0x00050510});
    EXPECT_EQ(fake_calls_of("draw_line")[0].args, args({0x500, 5, 0x510, 5, 0}));
    ws.present_43 = 1;
    gp0({0x40000000, 0x00050500, 0x00050510});
    EXPECT_EQ(fake_calls_of("draw_line")[1].args, args({-768, 5, -752, 5, 0}));
}

TEST_F(WidescreenBranches, MarginWidensTheDrawArea) {
    ws.margin = 40;
    ws.view[2] = 10;
    gp0({0x20000000, vtx(-45, 0), vtx(-49, 0), vtx(-45, 8)});
    gp0({0x20000000, vtx(-51, 0), vtx(-55, 0), vtx(-51, 8)});
    EXPECT_EQ(fake_calls_of("draw_flat_triangle").size(), 1u) << "left edge moves to -40 - 10";
    gp0({0x68000000, vtx(359, 5)});
    gp0({0x68000000, vtx(360, 5)});
    EXPECT_EQ(fake_calls_of("draw_flat_rect").size(), 1u) << "right edge 0 + 40 + 320 - 1";
}

TEST_F(WidescreenBranches, TrianglesGoThroughPartTransformAndHudShift) {
    ws.hud_shift = 7;
    gp0({0x20000000, vtx(0, 0), vtx(8, 0), vtx(0, 8)});
    EXPECT_EQ(ws.calls, (std::vector<std::string>{"auto_ui_transform_part", "nw_hud_shift_vertices"}));
    EXPECT_EQ(fake_calls_of("draw_flat_triangle")[0].args[0], 7);
}

TEST_F(WidescreenBranches, NativeWideProjectiveDrawTakesTexturedPolygons) {
    ws.projective = 1;
    gp0({0x24000000, vtx(0, 0), 0, vtx(8, 0), 0x00090000, vtx(0, 8), 0});
    EXPECT_TRUE(fake_ops(true).empty());
    EXPECT_EQ(g_gpu.texpage_x, 0u) << "nothing else happens";
}

TEST_F(WidescreenBranches, CentreBarIsDrawnOutsideTheWideTarget) {
    ws.mode = WS_MODE_NATIVE_WIDE;
    ws.local_viewport = 1;
    gp0({0x28000000, vtx(159, 0), vtx(161, 0), vtx(159, 240), vtx(161, 240)});
    EXPECT_EQ(fake_ops(), (std::vector<std::string>{"wide_disable_target", "set_semi_transparency", "set_skip_field",
                                                    "draw_flat_rect"}));
    EXPECT_EQ(fake_calls_of("draw_flat_rect")[0].args, args({159, 0, 2, 240, 0}));
    EXPECT_EQ(ws.calls.back(), "nw_sync_target");
    fake_calls().clear();
    gp0({0x40000000, vtx(160, 0), vtx(160, 239)});
    EXPECT_EQ(fake_ops()[0], "wide_disable_target");
    EXPECT_EQ(fake_calls_of("draw_line")[0].args, args({160, 0, 160, 239, 0}));
}

TEST_F(WidescreenBranches, FlatQuadRevealEdgesFillTheMargins) {
    ws.margin = 40;
    ws.reveal_edges = 3;
    gp0({0x28000010, vtx(0, 20), vtx(320, 20), vtx(0, 60), vtx(320, 60)});
    auto rects = fake_calls_of("draw_flat_rect");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].args, args({-40, 20, 40, 40, 2}));
    EXPECT_EQ(rects[1].args, args({320, 20, 40, 40, 2}));
    EXPECT_EQ(ws.calls, (std::vector<std::string>{"nw_radial_mask_transform", "screen_transform_quad"}))
        << "with reveal edges the quad transform, backdrop stretch and HUD shift are skipped";
    EXPECT_EQ(fake_calls_of("draw_flat_triangle").size(), 2u);
}

TEST_F(WidescreenBranches, TexturedQuadIsRescaledAboutItsAnchor) {
    ws.tagged_anchor = 1;
    ws.anchor_x = 160;
    ws.ratio_p = 4;
    ws.ratio_q = 3;
    gp0({0x2C808080, vtx(100, 0), 0x0000, vtx(140, 0), 0x0028, vtx(100, 40), 0x2800, vtx(140, 40), 0x2828});
    // x' = a + (q (x - a) + p / -2) / p: 100 -> 115, 140 -> 145.
    EXPECT_EQ(fake_calls_of("draw_textured_rect_scaled")[0].args, args({115, 0, 30, 40, 0, 0, 40, 40, 0, 0, 0}));
}

TEST_F(WidescreenBranches, FixedSpriteTransformDecidesScaling) {
    ws.fixed_width = 8;
    gp0({0x74000000, vtx(0, 0), 0x0201});
    ws.fixed_width = 10;
    gp0({0x74000000, vtx(0, 0), 0x0201});
    EXPECT_EQ(fake_calls_of("draw_textured_rect")[0].args, args({0, 0, 8, 8, 1, 2, 0, 0, 0}));
    EXPECT_EQ(fake_calls_of("draw_textured_rect_scaled")[0].args, args({0, 0, 10, 8, 1, 2, 9, 10, 0, 0, 0}));
}

TEST_F(WidescreenBranches, ScreenTaggedRectangleIsRescaled) {
    ws.screen_tag = 1;
    ws.tag.anchor_x = 0;
    ws.ratio_p = 4;
    ws.ratio_q = 3;
    gp0({0x60000000, vtx(40, 0), 0x00100040});
    // x' = (2 + 40 * 3) / 4 = 30, w' = (64 * 3 + 2) / 4 = 48.
    EXPECT_EQ(fake_calls_of("draw_flat_rect")[0].args, args({30, 0, 48, 16, 0}));
    ws.present_43 = 1;
    gp0({0x60000000, vtx(40, 0), 0x00100040});
    EXPECT_EQ(fake_calls_of("draw_flat_rect")[1].args, args({40, 0, 64, 16, 0}));
}

TEST_F(WidescreenBranches, ThirdsFallbackAnchorsTexturedRectangles) {
    ws.thirds = 1;
    ws.ratio_p = 4;
    ws.ratio_q = 3;
    gp0({0x64808080, vtx(280, 0), 0, 0x00100020});
    // Centre 296 lies in the right third: anchor 320; x' = 320 + (-2 + (-40) * 3) / 4 = 290, w' = 24.
    EXPECT_EQ(fake_calls_of("draw_textured_rect_scaled")[0].args, args({290, 0, 24, 16, 0, 0, 32, 16, 0, 0, 0}));
    EXPECT_EQ(ws.calls, (std::vector<std::string>{"auto_ui_transform_rect"}));
}

TEST_F(WidescreenBranches, FillOnAWideBufferClearsItsTarget) {
    ws.mode = WS_MODE_NATIVE_WIDE;
    ws.buffers = {320};
    gp0({0x02000000, vtx(320, 8), 0x00100040, 0x02000000, vtx(0, 8), 0x00100040});
    EXPECT_EQ(fake_calls_of("wide_clear").size(), 1u);
    EXPECT_EQ(fake_calls_of("wide_clear")[0].args, args({320, 8, 16, 0}));
}

}  // namespace

namespace {

// Guest RAM holding one background host packet at 0x1000 (its words 12 and 24 bytes in).
class HostPacketSprites : public WidescreenBranches {
protected:
    void SetUp() override {
        WidescreenBranches::SetUp();
        saved_mask = g_psx_ram_mask;
        g_psx_ram_mask = 0x1FFFFF;
        ws.arena = 1;
        ws.host_packet = 0x80000FFC;
        ws.hud_shift = 50;
        gpu_set_gp0_source(0x80001000);
    }
    void TearDown() override {
        g_psx_ram_mask = saved_mask;
        WidescreenBranches::TearDown();
    }
    void put(uint32_t offset, uint32_t word) { std::memcpy(memory_get_ram_ptr() + 0x1000 + offset, &word, 4); }
    uint32_t saved_mask;
};

TEST_F(HostPacketSprites, HostPacketSpritesSkipTheWidescreenTransforms) {
    gp0({0x7C808080, vtx(40, 8), 0x0000});
    EXPECT_EQ(fake_calls_of("draw_textured_rect")[0].args, args({40, 8, 16, 16, 0, 0, 0, 0, 0}));
}

TEST_F(HostPacketSprites, LiveClutSpritesNeedTheOpenGlRenderer) {
    put(24, 0x58364248);
    put(12, 0x00030000);
    gp0({0x7C808080, vtx(40, 8), 0x0000});
    EXPECT_TRUE(fake_ops(true).empty());
    put(12, 0x0000FFFF);
    gp0({0x7C808080, vtx(40, 8), 0x0000});
    EXPECT_EQ(fake_ops(true), (std::vector<std::string>{"draw_textured_rect"})) << "no bank asked for";
}

TEST_F(WidescreenBranches, ShadedTexturedTriangleWithAModBankIsNotDrawnOnSoftware) {
    GpuHostHooks hooks = {};
    psx_host_frame_counter_register(&frame);
    hooks.mod_texture_packet_bank = [](uint32_t, const uint32_t*, uint32_t) -> uint32_t { return 5; };
    gpu_set_host_hooks(&hooks);
    gp0({0x34808080, vtx(0, 0), 0, 0x808080, vtx(8, 0), 0, 0x808080, vtx(0, 8), 0});
    EXPECT_TRUE(fake_ops(true).empty());
    hooks.mod_texture_packet_bank = nullptr;
    gpu_set_host_hooks(&hooks);
    gp0({0x34808080, vtx(0, 0), 0, 0x808080, vtx(8, 0), 0, 0x808080, vtx(0, 8), 0});
    EXPECT_EQ(fake_ops(true), (std::vector<std::string>{"draw_shaded_textured_triangle"}));
}

TEST_F(WidescreenBranches, RevealClearTagClearsTheMarginsOfTheRowsCovered) {
    ws.mode = WS_MODE_NATIVE_WIDE;
    ws.reveal_clear_hit = 1;
    gpu_set_gp0_source(0x80010000);
    gp0({0xE5000000 | (4u << 11), 0x64808080, vtx(10, 230), 0, 0x00200010});
    auto clears = fake_calls_of("wide_clear_margins");
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0].args, args({0, 234, 6, 0, 3})) << "rows 234..239: clipped to the draw area";
    EXPECT_EQ(fake_calls_of("draw_textured_rect").size(), 1u) << "drawing continues";
    gpu_set_gp0_source(0x1F801810);
    gp0({0x64808080, vtx(10, 230), 0, 0x00200010});
    EXPECT_EQ(fake_calls_of("wide_clear_margins").size(), 1u) << "port words have no packet in RAM";
}

TEST_F(WidescreenBranches, ResetClearsTheLayersPerFrameState) {
    frame = 5000;
    gpu_write_gp1(0);
    EXPECT_EQ(ws.reset_marker, 4000u);
    frame = 5;
}

}  // namespace

}  // namespace widescreen_branches_test
