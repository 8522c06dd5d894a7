// Background column streaming: the streaming hooks, the layer views and the fresh-column refill.
#include <gtest/gtest.h>

#include <cstring>

#include "gpu/widescreen/backgrounds/ws_bg2d.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_title_config.h"
#include "gpu/widescreen/views/ws_view.h"
#include "widescreen_fixture.h"

namespace widescreen_bg2d_test {

namespace {

constexpr uint32_t kLayers = 0x800E2000u, kRing = 0x800E4000u, kMapSize = 0x800E3000u, kStride = 0x800E3004u;
constexpr uint32_t kChunks = 0x800E3100u, kTiles = 0x800E6000u;
constexpr uint32_t kRegion = 0xE0000u, kRegionBytes = 0x10000u;

class WsBg2dTest : public wsgpu::WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        std::memset(memory_get_ram_ptr() + kRegion, 0, kRegionBytes);
        gpu_ws_set_full_2d(1);
        wide(2);
        gpu_ws_bg2d_configure(kLayers, kRing, kMapSize, kStride, 64, 1, 84, 1000);
    }
    void TearDown() override {
        std::memset(memory_get_ram_ptr() + kRegion, 0, kRegionBytes);
        std::memset(memory_get_scratchpad_ptr() + 4, 0, 8);
        WsTest::TearDown();
    }
    static uint8_t* ram(uint32_t address) { return memory_get_ram_ptr() + (address & 0x1FFFFF); }
    static void put16(uint32_t address, uint16_t v) { std::memcpy(ram(address), &v, 2); }
    static uint16_t get16(uint32_t address) {
        uint16_t v;
        std::memcpy(&v, ram(address), 2);
        return v;
    }
    // Layer 0: scroll, chunk extent and the clamp bit of byte 82.
    static void layer(int16_t x, int16_t y, uint8_t first, uint8_t last, bool clamped = false) {
        put16(kLayers + 10, uint16_t(x));
        put16(kLayers + 14, uint16_t(y));
        *ram(kLayers + 77) = first;
        *ram(kLayers + 78) = last;
        *ram(kLayers + 82) = clamped ? 0x80 : 0;
    }
    static uint16_t tile(uint32_t id, uint32_t row, uint32_t column) { return uint16_t(id << 8 | row << 4 | column); }
    static uint32_t ring_at(uint32_t row, uint32_t column) { return kRing + (column + 64 * row) * 2; }
    // A map two chunks wide and two high: chunk (row, column) has id 1 + 2 row + column.
    static void map() {
        *ram(kMapSize) = 2;
        put16(kStride, 0);
        for (uint32_t i = 0; i < 4; ++i) *ram(kChunks + i) = uint8_t(1 + i);
        for (uint32_t id = 1; id <= 4; ++id)
            for (uint32_t r = 0; r < 16; ++r)
                for (uint32_t c = 0; c < 16; ++c) put16(kTiles + id * 512 + r * 32 + c * 2, tile(id, r, c));
        uint8_t* scratch = memory_get_scratchpad_ptr();
        std::memcpy(scratch + 4, &kChunks, 4);
        std::memcpy(scratch + 8, &kTiles, 4);
        for (uint32_t i = 0; i < 64 * 32; ++i) put16(kRing + 2 * i, 0xAAAA);
    }
};

void expect_view(int layer, int32_t left, int32_t right, int32_t shift, int32_t left_pad, int32_t right_pad) {
    int32_t v[5] = {};
    ASSERT_EQ(gpu_ws_bg2d_get_view(layer, v), 320);
    EXPECT_EQ(v[0], left);
    EXPECT_EQ(v[1], right);
    EXPECT_EQ(v[2], shift);
    EXPECT_EQ(v[3], left_pad);
    EXPECT_EQ(v[4], right_pad);
}

TEST_F(WsBg2dTest, HooksWidenAWideFrameOnly) {
    struct Case {
        const char* name;
        int32_t mode;
        bool full_2d;
        uint32_t display;
        int32_t cols, startx, right, startcol, qvr6_startcol;
    } cases[] = {
        {"16:9 native wide at 320", 2, true, wsgpu::k320, 29, 1000 - 64, 1000 + 64, 6, 62},
        {"4:3 frame", 2, false, wsgpu::k320, 21, 1000, 1000, 10, 2},
        {"expanded view", 1, true, wsgpu::k320, 21, 1000, 1000, 10, 2},
        {"512-pixel display", 2, true, wsgpu::k512, 21, 1000, 1000, 10, 2},
    };
    layer(1000, 0, 0, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpu_ws_set_full_2d(c.full_2d ? 1 : 0);
        wsgpu::show_display(c.display);
        wide(c.mode);
        EXPECT_EQ(psx_ws_bg2d_cols(21), c.cols);
        EXPECT_EQ(psx_ws_qvr6_bg_cols(21), c.cols);
        EXPECT_EQ(psx_ws_bg2d_startx(1000), c.startx);
        EXPECT_EQ(psx_ws_bg2d_stream_left(1000), c.startx);
        EXPECT_EQ(psx_ws_qvr6_bg_startx(1000), c.startx);
        EXPECT_EQ(psx_ws_bg2d_stream_right(1000), c.right);
        EXPECT_EQ(psx_ws_qvr6_bg_stream_right(1000), c.right);
        EXPECT_EQ(psx_ws_bg2d_startcol(10, 63), c.startcol);
        EXPECT_EQ(psx_ws_qvr6_bg_startcol(2), c.qvr6_startcol);
        EXPECT_EQ(psx_ws_qvr6_bg_bufbase(0x80123450u), 0x80123450u);
    }
}

TEST_F(WsBg2dTest, PacketCapWhileExtraColumnsStream) {
    EXPECT_EQ(psx_ws_bg2d_undercap(600, 500), 1);  // the configured cap of 1000 holds
    EXPECT_EQ(psx_ws_bg2d_undercap(1000, 2000), 0);
    EXPECT_EQ(psx_ws_qvr6_bg_undercap(999), 1);
    wide(0);
    EXPECT_EQ(psx_ws_bg2d_undercap(600, 500), 0);  // the title's own cap
    EXPECT_EQ(psx_ws_bg2d_undercap(499, 500), 1);
}

TEST_F(WsBg2dTest, ClampedLayerViewFollowsTheCamera) {
    gpu_ws_set_manual_view_anchor(1, 0);
    struct Case {
        int16_t x;
        int32_t left, right, shift, cols, right_x;
    } cases[] = {
        {256, 0, 106, -53, 21 + 0 + 7, 256 + 112},  // at the layer's left edge: all extra width on the right
        {600, 53, 53, 0, 21 + 4 + 4, 600 + 64},      // room on both sides
        {960, 106, 0, 53, 21 + 7 + 0, 960},          // at the right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        layer(c.x, 0, 1, 4, true);
        ASSERT_EQ(gpu_ws_bg2d_begin_view_layer(0, 0x80100000u, 1), 1);
        EXPECT_EQ(psx_ws_bg2d_startx(c.x), c.x - 16 * ((c.left + 15) / 16));
        EXPECT_EQ(psx_ws_bg2d_stream_right(c.x), c.right_x);
        EXPECT_EQ(psx_ws_bg2d_cols(21), c.cols);
        gpu_ws_bg2d_end_view_layer(0, 0x80100100u);
        expect_view(0, c.left, c.right, c.shift, 0, 0);
    }
    // Without the clamp bit, or outside the layer mask, the view window stands.
    layer(256, 0, 1, 4, false);
    gpu_ws_bg2d_begin_view_layer(0, 0x80100000u, 1);
    gpu_ws_bg2d_end_view_layer(0, 0x80100100u);
    expect_view(0, 53, 53, 0, 0, 0);
    layer(256, 0, 1, 4, true);
    gpu_ws_bg2d_begin_view_layer(0, 0x80100000u, 2);
    gpu_ws_bg2d_end_view_layer(0, 0x80100100u);
    expect_view(0, 53, 53, 0, 0, 0);
}

TEST_F(WsBg2dTest, HostArenaPadsANarrowLayerAndStopsStreaming) {
    gpu_ws_set_manual_view_anchor(1, 0);
    gpu_ws_bg2d_set_host_arena(0x80100004u, 64);  // misaligned: no arena
    uint32_t base = 1, size = 1;
    EXPECT_EQ(gpu_ws_bg2d_host_arena(&base, &size), 0);
    gpu_ws_bg2d_set_host_arena(0x80100000u, 16);  // too small
    EXPECT_EQ(gpu_ws_bg2d_host_arena(&base, &size), 0);
    gpu_ws_bg2d_set_host_arena(0x80100000u, 64);
    ASSERT_EQ(gpu_ws_bg2d_host_arena(&base, &size), 1);
    EXPECT_EQ(base, 0x00100000u);
    EXPECT_EQ(size, 64u);

    layer(256, 0, 1, 1, true);  // one chunk wide: 256 < 426
    const uint32_t generation = gpu_ws_bg_layer_generation();
    ASSERT_EQ(gpu_ws_bg2d_begin_view_layer(0, 0x80100000u, 1), 1);
    EXPECT_EQ(gpu_ws_bg_layer_generation(), generation + 1);
    EXPECT_EQ(psx_ws_bg2d_cols(21), 21);
    EXPECT_EQ(psx_ws_bg2d_startx(256), 256);
    gpu_ws_bg2d_end_view_layer(0, 0x80100100u);
    expect_view(0, 0, 0, 32, 85, 85);
    gpu_ws_bg2d_begin_view_layer(1, 0x80100200u, 1);
    EXPECT_EQ(gpu_ws_bg_layer_generation(), generation + 1);
}

TEST_F(WsBg2dTest, RefillFillsShownColumnsFromTheMap) {
    map();
    layer(32, 16, 0, 1, true);  // byte 82 bit 7: no parent
    EXPECT_EQ(psx_ws_bg2d_cols(21), 29);
    // Columns -4..24: the two left of the map are cleared, the 27 others refilled.
    EXPECT_EQ(gpu_ws_qvr6_refill_cols(), 27);
    for (int32_t j : {-4, -3}) {
        const uint32_t column = uint32_t(j + 2) & 63;
        for (uint32_t r = 0; r < 18; ++r) EXPECT_EQ(get16(ring_at(r, column)), 0) << j << " " << r;
        EXPECT_EQ(get16(ring_at(18, column)), 0xAAAA);
    }
    for (int32_t j = -2; j < 25; ++j) {
        const uint32_t x = uint32_t(32 + 16 * j);
        for (uint32_t r = 0; r < 18; ++r) {
            const uint32_t id = 1 + (r / 16) * 2 + x / 256;
            ASSERT_EQ(get16(ring_at(r, (x / 16) & 63)), tile(id, r & 15, (x / 16) & 15)) << j << " " << r;
        }
    }
    int32_t mismatches = -1;
    EXPECT_EQ(gpu_ws_qvr6_validate(&mismatches), 27 * 18);
    EXPECT_EQ(mismatches, 0);
    put16(ring_at(5, 10), 0x1234);
    gpu_ws_qvr6_validate(&mismatches);
    EXPECT_EQ(mismatches, 1);
    // Once per frame: a second call in the same frame leaves the ring alone.
    psx_ws_bg2d_startcol(0, 63);
    EXPECT_EQ(get16(ring_at(5, 10)), 0x1234);
    ++frame_;
    psx_ws_bg2d_startcol(0, 63);
    EXPECT_NE(get16(ring_at(5, 10)), 0x1234);
}

TEST_F(WsBg2dTest, NoRefillWithoutWideningOrWithTheFixOff) {
    map();
    layer(32, 16, 0, 1, true);  // byte 82 bit 7: no parent
    struct Case {
        const char* name;
        int32_t mode;
        bool fix;
    } cases[] = {{"4:3", 0, true}, {"fix off", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++frame_;
        wide(c.mode);
        gpu_ws_qvr6_set_freshfix(c.fix ? 1 : 0);
        EXPECT_EQ(gpu_ws_qvr6_freshfix_get(), c.fix ? 1 : 0);
        psx_ws_bg2d_cols(21);
        EXPECT_EQ(gpu_ws_qvr6_refill_cols(), 0);
        EXPECT_EQ(get16(ring_at(0, 2)), 0xAAAA);
    }
}

TEST_F(WsBg2dTest, ParentScrollMovesTheChildLayer) {
    map();
    gpu_ws_bg2d_configure(kLayers, kRing, kMapSize, kStride, 64, 2, 84, 1000);
    layer(32, 16, 0, 1, true);  // byte 82 bit 7: layer 0 has no parent
    // Layer 1 (parent 0) reads the same chunk table (stride 0) and scrolls by 0, 16 of its own.
    std::memcpy(ram(kLayers + 84), ram(kLayers), 84);
    put16(kLayers + 84 + 10, 0);
    *ram(kLayers + 84 + 82) = 0;
    constexpr uint32_t kRing1 = kRing + 64 * 64;
    for (uint32_t i = 0; i < 64 * 32; ++i) put16(kRing1 + 2 * i, 0xAAAA);
    psx_ws_bg2d_cols(21);
    // Linked: x 32, y 32; column -4 is ring column 62 cleared from row 1, ring column 60 untouched.
    EXPECT_EQ(get16(kRing1 + (62 + 64 * 1) * 2), 0);
    EXPECT_EQ(get16(kRing1 + (62 + 64 * 0) * 2), 0xAAAA);
    EXPECT_EQ(get16(kRing1 + (60 + 64 * 0) * 2), 0xAAAA);
    gpu_ws_bg2d_set_parent_links(0);
    ++frame_;
    psx_ws_bg2d_cols(21);
    // Unlinked: x 0, y 16; column -4 is ring column 60 cleared from row 0.
    EXPECT_EQ(get16(kRing1 + (60 + 64 * 0) * 2), 0);
}

}  // namespace

}  // namespace widescreen_bg2d_test
