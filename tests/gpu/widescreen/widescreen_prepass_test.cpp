// Linked-list prepass over a display list in guest RAM: which packets become items, which are kept,
// the groups and anchors found, and the validation that empties the grouping.
#include <gtest/gtest.h>

#include "tests/gpu/fake_backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/render_pass.h"
#include "gpu/widescreen/ws_prepass.h"
#include "gpu/widescreen/ws_ui_groups.h"
#include "runtime/clock/clock.h"
#include "runtime/dma/dma.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "widescreen_packet_fixture.h"

namespace widescreen_prepass_test {

namespace {

class Prepass : public wsgpu::WsSquashTest {
protected:
    // An ordering table: empty nodes 0x1000.. as layers, each followed by its content node.
    void layers(std::initializer_list<std::initializer_list<uint32_t>> content) {
        uint32_t at = 0x1000;
        for (auto words : content) {
            node(at, {}, at + 0x10);
            const bool last = at + 0x100 >= 0x1000 + 0x100 * content.size();
            node(at + 0x10, words, last ? 0xFFFFFF : at + 0x100);
            at += 0x100;
        }
    }
};

TEST_F(Prepass, HudOfTheTopLayerIsGroupedWithItsAnchors) {
    layers({
        {0x60000000, pos(0, 0), pos(320, 240)},                          // full screen: never an item
        {0x60000000, pos(8, 200), pos(40, 16), 0x60000000, pos(270, 8), pos(8, 8),
         0x60000000, pos(280, 8), pos(8, 8), 0x60000000, pos(150, 100), pos(8, 8)},
    });
    gpu_ws_prepass_linked_list(0x1000);
    ASSERT_EQ(ws_prepass_item_count(), 4u);
    EXPECT_EQ(ws_prepass_rank(), 1);
    EXPECT_GE(ws_prepass_stats().too_big, 1u);
    const WsPrepassItem* it = ws_prepass_items();
    EXPECT_EQ(it[0].cx, 0) << "bar at the left";
    EXPECT_EQ(it[0].cy, 216) << "in the lower half: anchored at its bottom";
    EXPECT_EQ(it[1].index, it[2].index) << "neighbouring digits form one group";
    EXPECT_EQ(it[1].cx, 320);
    EXPECT_EQ(it[2].cx, 320);
    EXPECT_EQ(it[1].cy, 8) << "upper half: the run's top";
    EXPECT_EQ(it[3].cx, 160);
}

TEST_F(Prepass, PacketsBeforeTheFirstEmptyNodeHaveNoRank) {
    node(0x1000, {0x60000000, pos(8, 8), pos(8, 8)}, 0x1010);
    node(0x1010, {0x60000000, pos(20, 8), pos(8, 8)});
    gpu_ws_prepass_linked_list(0x1000);
    EXPECT_EQ(ws_prepass_item_count(), 0u);
    EXPECT_EQ(ws_prepass_rank(), -1);
}

TEST_F(Prepass, EnclosingPanelOneLayerDownIsKeptAndOtherPanelsDropped) {
    layers({
        {0x60000000, pos(10, 10), pos(60, 20), 0x60000000, pos(200, 150), pos(60, 20)},
        {0x60000000, pos(20, 15), pos(30, 8)},
    });
    gpu_ws_prepass_linked_list(0x1000);
    ASSERT_EQ(ws_prepass_item_count(), 2u);
    EXPECT_EQ(ws_prepass_stats().backing_panels, 1u);
    EXPECT_EQ(ws_prepass_stats().dropped, 1u);
    EXPECT_EQ(ws_prepass_items()[0].x, 10) << "the enclosing panel, in list order";
    EXPECT_EQ(ws_prepass_items()[1].x, 20);
}

TEST_F(Prepass, ARectangleAcrossTheScreenIsNeverAnItem) {
    const int32_t m = 320 / 64;
    layers({{0x60000000, pos(m, 100), pos(320 - 2 * m, 4), 0x60000000, pos(m + 1, 120), pos(320 - 2 * m - 1, 4)}});
    gpu_ws_prepass_linked_list(0x1000);
    EXPECT_EQ(ws_prepass_stats().too_big, 1u);
    EXPECT_EQ(ws_prepass_item_count(), 1u) << "the second stops one pixel short of the left margin";
}

TEST_F(Prepass, ChangedWordsHeadersAndNodesEmptyTheGrouping) {
    struct Case {
        const char* name;
        int reason;
    } cases[] = {{"node words", 5}, {"header", 3}, {"word count", 4}, {"unknown node", 2}};
    for (const Case& c : cases) {
        layers({{0x60000000, pos(8, 8), pos(8, 8)}});
        gpu_ws_prepass_linked_list(0x1000);
        ASSERT_EQ(ws_prepass_item_count(), 1u) << c.name;
        const uint32_t before = ws_prepass_stats().stale_why[c.reason - 1];
        switch (c.reason) {
        case 5:
            poke_word(0x1018, pos(9, 8));
            gpu_ws_validate_linked_list_header(0x1010, 3u << 24 | 0xFFFFFF);
            gpu_ws_validate_linked_list_node(0x1010, 3);
            break;
        case 3: gpu_ws_validate_linked_list_header(0x1010, 3u << 24 | 0x2000); break;
        case 4: gpu_ws_validate_linked_list_node(0x1010, 2); break;
        case 2: gpu_ws_validate_linked_list_header(0x5550, 0); break;
        }
        EXPECT_EQ(ws_prepass_stats().stale_why[c.reason - 1], before + 1) << c.name;
        EXPECT_EQ(ws_prepass_item_count(), 0u) << c.name;
    }
}

// A render pass may run the list again and empty the grouping: the checkpoint puts it back.
TEST_F(Prepass, RenderPassCheckpointKeepsTheGrouping) {
    layers({{0x60000000, pos(8, 8), pos(8, 8), 0x60000000, pos(280, 8), pos(8, 8)}});
    gpu_ws_prepass_linked_list(0x1000);
    ASSERT_EQ(ws_prepass_item_count(), 2u);
    const WsPrepassItem first = ws_prepass_items()[0];
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    gpu_ws_validate_linked_list_header(0x1010, 3u << 24 | 0x2000);
    ASSERT_EQ(ws_prepass_item_count(), 0u);
    gpu_pass_checkpoint_restore();
    ASSERT_EQ(ws_prepass_item_count(), 2u);
    EXPECT_EQ(ws_prepass_items()[0].key, first.key);
    EXPECT_EQ(ws_prepass_items()[0].cx, first.cx);
    EXPECT_EQ(ws_prepass_rank(), 0);
}

TEST_F(Prepass, ItemOfTheCurrentPacketMatchesByKeyAndWords) {
    layers({{0x60000000, pos(8, 8), pos(8, 8)}});
    gpu_ws_prepass_linked_list(0x1000);
    set_current(0x1014, {0x60000000, pos(8, 8), pos(8, 8)});
    ASSERT_NE(ws_auto_ui_record(), nullptr);
    set_current(0x1014, {0x60000000, pos(8, 9), pos(8, 8)});
    EXPECT_EQ(ws_auto_ui_record(), nullptr);
    EXPECT_EQ(ws_prepass_stats().stale_why[0], 1u) << "reason 1: the item's packet changed";
    EXPECT_EQ(ws_prepass_item_count(), 0u);
}

TEST_F(Prepass, NothingIsRecordedWithoutSquashOrAtFourByThree) {
    layers({{0x60000000, pos(8, 8), pos(8, 8)}});
    gpu_ws_set_auto_ui_squash(0);
    gpu_ws_prepass_linked_list(0x1000);
    EXPECT_EQ(ws_prepass_item_count(), 0u);
    gpu_ws_set_auto_ui_squash(1);
    wide(2);
    gpu_ws_prepass_linked_list(0x1000);
    EXPECT_EQ(ws_prepass_item_count(), 0u) << "native wide has no squeeze ratio";
}

TEST_F(Prepass, ItemsStopAtTheCap) {
    // 2,100 one-pixel sprites (GP0 68h, two words) spread over 30 nodes of 70 in the top layer.
    node(0x1000, {}, 0x1010);
    uint32_t at = 0x1010;
    for (int n = 0; n < 30; n++) {
        const uint32_t next = n == 29 ? 0xFFFFFF : at + 4 + 140 * 4;
        poke_word(at, 140u << 24 | next);
        for (int i = 0; i < 70; i++) {
            const int k = n * 70 + i;
            poke_word(at + 4 + 8 * i, 0x68000000);
            poke_word(at + 8 + 8 * i, pos(k % 300, (k / 300) * 20));
        }
        at = next;
    }
    gpu_ws_prepass_linked_list(0x1000);
    EXPECT_EQ(ws_prepass_item_count(), uint32_t(WS_PREPASS_ITEMS));
    EXPECT_EQ(ws_prepass_dense(), 1);
}

// The product's path: a linked-list DMA runs the prepass at its start, and the digits it grouped are
// drawn squeezed towards the right edge.
TEST_F(Prepass, ADmaLinkedListIsGroupedBeforeItIsDrawn) {
    memtest::boot();
    dma_init();
    gpu_test_reset();
    gpu_register_runtime_hooks();
    psx_host_frame_counter_register(&frame_);
    wsgpu::show_display(wsgpu::k320);
    const uint32_t area = 0x80100000, layer = 0x80100010, hud = 0x80100020, end = 0x80100040;
    psx_write_word(area, 2u << 24 | (layer & 0xFFFFFF));
    psx_write_word(area + 4, 0xE3000000);
    psx_write_word(area + 8, 0xE4000000 | 239u << 10 | 319);
    psx_write_word(layer, hud & 0xFFFFFF);
    psx_write_word(hud, 6u << 24 | (end & 0xFFFFFF));
    const uint32_t digits[6] = {0x600000FF, pos(280, 10), pos(8, 8), 0x600000FF, pos(290, 10), pos(8, 8)};
    for (uint32_t i = 0; i < 6; i++) psx_write_word(hud + 4 + 4 * i, digits[i]);
    psx_write_word(end, 0x00FFFFFF);
    psx_write_word(0x1F801814, 0x04000002);  // GP1(04h): DMA to GP0
    psx_write_word(0x1F8010F0, 0x00000800);
    psx_write_word(0x1F8010A0, area & 0xFFFFFF);
    psx_write_word(0x1F8010A4, 0);
    psx_write_word(0x1F8010A8, 0x01000401);
    for (int i = 0; i < 65536 && (psx_read_word(0x1F8010A8) & (1u << 24)); i++) psx_advance_cycles(16);
    EXPECT_EQ(ws_prepass_item_count(), 2u) << "no node changed while the list ran";
    const std::vector<BackendCall> rects = fake_calls_of("draw_flat_rect");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].args[0], 290);
    EXPECT_EQ(rects[0].args[2], 6);
    EXPECT_EQ(rects[1].args[0], 297);
    gpu_test_reset();
}

}  // namespace

}  // namespace widescreen_prepass_test
