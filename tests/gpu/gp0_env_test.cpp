// Drawing environment (E1h-E6h), vertex decoding, size rejection and the draw-area test.
#include <gtest/gtest.h>

#include "fake_backend.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/diagnostics/gpu_timeline.h"

namespace gp0_env_test {

namespace {

class Gp0Env : public testing::Test {
protected:
    void SetUp() override {
        gpu_test_reset();
        gpu_set_host_hooks(nullptr);
    }
};

TEST_F(Gp0Env, DrawOffsetIsSignExtendedAndCounted) {
    g_doff_min_this = 0x7FFFFFFF;
    g_doff_max_this = -0x7FFFFFFF;
    g_doff_cnt_this = 0;
    gp0({0xE53FFFFF});
    EXPECT_EQ(g_gpu.draw_offset_x, -1);
    EXPECT_EQ(g_gpu.draw_offset_y, -1);
    gp0({0xE5000000 | (20u << 11) | 5});
    EXPECT_EQ(fake_calls_of("set_draw_offset").back().args, (std::vector<double>{5, 20}));
    EXPECT_EQ(g_doff_min_this, -1);
    EXPECT_EQ(g_doff_max_this, 20);
    EXPECT_EQ(g_doff_cnt_this, 2);
}

TEST_F(Gp0Env, DrawModeSetsPageAndDitherButNeverTextureDisable) {
    g_gpu.texture_disable = 1;
    gp0({0xE1000000 | 0x7FF | (1u << 11)});
    EXPECT_EQ(g_gpu.texpage_x, 15u);
    EXPECT_EQ(g_gpu.texpage_y, 1u);
    EXPECT_EQ(g_gpu.semi_transparency, 3u);
    EXPECT_EQ(g_gpu.texpage_colors, 3u);
    EXPECT_EQ(g_gpu.dither_enabled, 1u);
    EXPECT_EQ(g_gpu.draw_to_display, 1u);
    EXPECT_EQ(g_gpu.texture_disable, 0u);
    EXPECT_EQ(fake_calls_of("set_dither").back().args[0], 1);
}

TEST_F(Gp0Env, WindowAndMaskBitsAreForwarded) {
    gp0({0xE2FFFFFF, 0xE6000003});
    EXPECT_EQ(g_gpu.texture_window_value, 0xFFFFFu);
    EXPECT_EQ(fake_calls_of("set_texture_window")[0].args[0], double(0xFFFFF));
    EXPECT_EQ(fake_calls_of("set_mask_bits")[0].args, (std::vector<double>{1, 1}));
}

TEST_F(Gp0Env, DrawAreaStoresValuesAsReceivedAndNotesTheTopLeft) {
    const uint64_t before = gpu_timeline_total();
    gp0({0xE3000000 | (600u << 10) | 8, 0xE4000000 | (700u << 10) | 1023});
    EXPECT_EQ(g_gpu.draw_area_top, 600);
    auto areas = fake_calls_of("set_draw_area");
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[1].args, (std::vector<double>{8, 600, 1023, 700}));
    ASSERT_EQ(gpu_timeline_total(), before + 1);
    GpuTimelineEvent e{};
    ASSERT_EQ(gpu_timeline_get(before, &e), 1);
    EXPECT_EQ((std::vector<uint32_t>{e.kind, e.a, e.b}), (std::vector<uint32_t>{3, 8, 600}));
}

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

TEST_F(Gp0Env, TrianglesReachingTheSizeLimitAreRejected) {
    gp0({0xE4000000 | (511u << 10) | 1023});
    gp0({0x20000000, vtx(-512, 0), vtx(511, 0), vtx(0, 10)});
    gp0({0x20000000, vtx(-512, 0), vtx(512, 0), vtx(0, 10)});
    gp0({0x20000000, vtx(0, 0), vtx(5, 511), vtx(0, 10)});
    gp0({0x20000000, vtx(0, 0), vtx(5, 512), vtx(0, 10)});
    EXPECT_EQ(fake_calls_of("draw_flat_triangle").size(), 2u);
}

TEST_F(Gp0Env, VertexWordsAreElevenBitTwosComplement) {
    int32_t x, y;
    parse_vertex(0xF400FC00, &x, &y);
    EXPECT_EQ(x, -1024);
    EXPECT_EQ(y, -1024) << "bits 16-26 hold y, bits 27-31 are ignored";
    parse_vertex(0x03FF07FF | 0xF800F800, &x, &y);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 1023);
}

TEST_F(Gp0Env, ABoxTouchingTheDrawAreaInOneCornerIsDrawn) {
    gp0({0xE3000000 | (100u << 10) | 100, 0xE4000000 | (200u << 10) | 200});
    gp0({0x20000000, vtx(90, 90), vtx(100, 90), vtx(90, 100)});
    gp0({0x20000000, vtx(90, 90), vtx(99, 90), vtx(90, 100)});
    gp0({0x20000000, vtx(200, 200), vtx(210, 200), vtx(200, 210)});
    gp0({0x20000000, vtx(201, 200), vtx(210, 200), vtx(201, 210)});
    EXPECT_EQ(fake_calls_of("draw_flat_triangle").size(), 2u);
}

}  // namespace

}  // namespace gp0_env_test
