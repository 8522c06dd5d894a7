// The automatic UI squash switch: setting it drops the grouping the prepass found before.
#include <gtest/gtest.h>

#include "gpu/widescreen/ws_prepass.h"
#include "gpu/widescreen/ws_title_config.h"
#include "widescreen_packet_fixture.h"

namespace widescreen_ui_squash_test {

namespace {

class UiSquashSwitch : public wsgpu::WsSquashTest {
protected:
    void SetUp() override {
        WsSquashTest::SetUp();
        // An empty layer node, then two dense digits at the right edge.
        node(0x1000, {}, 0x1010);
        node(0x1010, {0x60000000, pos(270, 8), pos(8, 8), 0x60000000, pos(280, 8), pos(8, 8)}, 0xFFFFFF);
    }
};

TEST_F(UiSquashSwitch, SettingTheSwitchEmptiesTheGrouping) {
    for (int on : {1, 0}) {
        SCOPED_TRACE(on);
        gpu_ws_set_auto_ui_squash(1);
        gpu_ws_prepass_linked_list(0x1000);
        ASSERT_EQ(ws_prepass_item_count(), 2u);
        ASSERT_GE(ws_prepass_rank(), 0);
        gpu_ws_set_auto_ui_squash(on);
        EXPECT_EQ(ws_prepass_item_count(), 0u);
        EXPECT_EQ(ws_prepass_rank(), -1);
        EXPECT_EQ(ws_prepass_dense(), 0);
        EXPECT_EQ(ws_prepass_stats().invalidations, 0u);
    }
}

}  // namespace

}  // namespace widescreen_ui_squash_test
