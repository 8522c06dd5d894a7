// Execution pre-pass bookkeeping: primitive census, off-screen tracker, backdrop tracker and the UI prepass.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "fake_widescreen.h"
#include "gpu/gp0/gp0_execute.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"

namespace gp0_trackers_test {

namespace {

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

uint64_t frame = 100;

class Gp0Trackers : public testing::Test {
protected:
    void SetUp() override {
        fake_ws_start(&frame);
        gp0({0xE4000000 | (511u << 10) | 1023});
        fake_calls().clear();
    }
    void TearDown() override {
        gpu_ws_services_install(nullptr);
        gpu_set_host_hooks(nullptr);
    }
    void triangle_at(int x) { gp0({0x20000000, vtx(x, 0), vtx(x + 8, 0), vtx(x, 8)}); }
};

TEST_F(Gp0Trackers, CensusRecordsDrawingCommandsAndWrapsItsRing) {
    gpu_ws_census_set(1);
    gp0({0x68000000, vtx(-3, 7)});
    uint64_t count = 0;
    const GpuCensusRecord* ring = gpu_ws_census_view(&count);
    ASSERT_NE(ring, nullptr);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ring[0].frame, 100u);
    EXPECT_EQ(ring[0].x, -3);
    EXPECT_EQ(ring[0].y, 7);
    EXPECT_EQ(ring[0].opcode, 0x68);
    gp0({0xE1000000});
    gpu_ws_census_view(&count);
    EXPECT_EQ(count, 1u) << "environment commands are not recorded";
    for (uint64_t i = 1; i < GPU_CENSUS_CAPACITY; i++) gp0({0x68000000, vtx(1, 1)});
    gp0({0x68000000, vtx(9, 9)});
    gpu_ws_census_view(&count);
    EXPECT_EQ(count, uint64_t(GPU_CENSUS_CAPACITY) + 1);
    EXPECT_EQ(ring[0].x, 9) << "record 2,097,153 overwrites the first";
    gpu_ws_census_set(0);
}

TEST_F(Gp0Trackers, FourOffscreenPolygonsMarkAFrame) {
    for (int i = 0; i < 3; i++) triangle_at(-100);
    triangle_at(100);
    EXPECT_NE(gp0_offscreen_tracker()->reached_four, 100u);
    triangle_at(400);
    EXPECT_EQ(gp0_offscreen_tracker()->reached_four, 100u);
    frame = 101;
    for (int i = 0; i < 4; i++) triangle_at(-100);
    EXPECT_EQ(gp0_offscreen_tracker()->previous_count, 4u);
    EXPECT_EQ(gp0_offscreen_tracker()->consecutive_four, 101u);
    frame = 100;
}

TEST_F(Gp0Trackers, UiPrepassDrawsFlaggedQuadsTwice) {
    fake_ws().viewport_configured = 1;
    fake_ws().auto_ui_item = 1;
    fake_ws().prepass_flag = 1;
    gp0({0x2A000000, vtx(0, 0), vtx(8, 0), vtx(0, 8), vtx(8, 8)});
    EXPECT_EQ(fake_calls_of("draw_flat_rect").size(), 2u);
    EXPECT_EQ(gp0_ui_prepass_pass(), -1);
    fake_ws().prepass_flag = 0;
    gp0({0x2A000000, vtx(0, 0), vtx(8, 0), vtx(0, 8), vtx(8, 8)});
    EXPECT_EQ(fake_calls_of("draw_flat_rect").size(), 3u);
    fake_ws().prepass_flag = 1;
    fake_ws().split_a = 9;
    gp0({0x2A000000, vtx(0, 0), vtx(8, 0), vtx(0, 8), vtx(8, 8)});
    EXPECT_EQ(fake_calls_of("draw_flat_rect").size(), 4u) << "too many vertical splits";
}

TEST_F(Gp0Trackers, BackdropTrackerIsSetUpPerFrameAndFedTexturedRectangles) {
    fake_ws().mode = WS_MODE_NATIVE_WIDE;
    fake_ws().nw_offset = 64;
    gp0({0x64808080, vtx(10, 20), 0, 0x00080010});
    EXPECT_EQ(ws_bdx.frame, 100u);
    EXPECT_EQ(ws_bdx.first_column, -64);
    EXPECT_EQ(ws_bdx.columns, (256 + 128 + 7) / 8) << "a 256-pixel display with 64-pixel margins";
    EXPECT_EQ(ws_bdx.bands, (240 + 31) / 32);
    EXPECT_EQ(ws_bdx.band_height, 30);
    ASSERT_EQ(fake_ws().bdx_rects.size(), 1u);
    EXPECT_EQ(fake_ws().bdx_rects[0], (std::vector<int32_t>{10, 20, 26, 28}));
    triangle_at(0);
    EXPECT_EQ(fake_ws().bdx_evaluations, 1) << "the first other drawing command evaluates the run";
    triangle_at(0);
    EXPECT_EQ(fake_ws().bdx_evaluations, 1);
}

}  // namespace

}  // namespace gp0_trackers_test
