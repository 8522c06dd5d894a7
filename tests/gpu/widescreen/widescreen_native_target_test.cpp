// The product's path to the wide target: with native-wide mode configured, the game's own
// drawing-area commands select the software renderer's wide buffer, and a drawing area away from
// every display buffer or another mode drops it again.
#include <gtest/gtest.h>

#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/software/sw_backend.h"
#include "gpu/software/sw_internal.h"
#include "gpu/widescreen/ws_scene.h"
#include "widescreen_fixture.h"

namespace widescreen_native_target_test {

namespace {

int32_t world_scene() { return 1; }

// A world scene on screen (as a mod reports it), so the frame is presented wide.
class NativeWideTarget : public wsgpu::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gr_set_backend(GR_BACKEND_SOFTWARE);
        psx_mod_set_world_scene_predicate(world_scene);
    }
    void TearDown() override {
        gpu_ws_configure(4, 3, 0, 0, 0);
        psx_mod_set_world_scene_predicate(nullptr);
        WsTest::TearDown();
    }
    // GP0(E3h) and GP0(E4h): the drawing area from (left, top) to (right, bottom).
    static void draw_area(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        gpu_write_gp0(0xE3000000 | top << 10 | left);
        gpu_write_gp0(0xE4000000 | bottom << 10 | right);
    }
};

TEST_F(NativeWideTarget, TheDisplaysDrawingAreaSelectsTheWideBuffer) {
    wide(2);
    draw_area(0, 0, 319, 239);
    EXPECT_NE(sw_state.wide_selected, nullptr);
    EXPECT_GT(sw_wide_width(), 320) << "the wide picture is wider than the 320-pixel display";
}

TEST_F(NativeWideTarget, ADrawingAreaAwayFromEveryDisplayBufferDropsIt) {
    wide(2);
    draw_area(0, 0, 319, 239);
    ASSERT_NE(sw_state.wide_selected, nullptr);
    draw_area(640, 256, 959, 495);
    EXPECT_EQ(sw_state.wide_selected, nullptr);
}

TEST_F(NativeWideTarget, ModeOffOrExpandedViewDrawsNothingWide) {
    for (int32_t mode : {0, 1}) {
        gpu_ws_configure(16, 9, 0, 0, mode);
        draw_area(0, 0, 319, 239);
        EXPECT_EQ(sw_state.wide_selected, nullptr) << "mode " << mode;
    }
}

}  // namespace

}  // namespace widescreen_native_target_test
