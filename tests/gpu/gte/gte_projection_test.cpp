// RTPS/RTPT with the display-aspect factor and the field-of-view scale: the x offset squeezed by
// the factor, H scaled by the ratio, both paths alike, and nothing changed at 1:1.
#include <gtest/gtest.h>

#include "gpu/gpu_host_hooks.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_title_config.h"
#include "gte_test_support.h"

namespace gte_projection_test {

namespace {

class GteProjection : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { gte_set_exact_only(GetParam()); }
    void TearDown() override {
        gte_set_display_aspect(4, 3);
        gte_set_fov_scale(1, 1);
        gte_set_exact_only(0);
        gpu_set_host_hooks(nullptr);
        gpu_ws_reset();
    }
    // SX and SY of one vertex projected with H, the screen centre at x 160.
    static std::pair<int32_t, int32_t> project(uint16_t h, int16_t x, int16_t y, int16_t z, uint32_t op = kRTPS) {
        GteRig g;
        g.identity_view(h);
        g.ctrl(24, 160u << 16);
        for (int i = 0; i < 3; ++i) g.vertex(i, x, y, z);
        g.run(gte_command(op));
        const uint32_t sxy = g.rd(14);
        return {int16_t(sxy & 0xFFFF), int16_t(sxy >> 16)};
    }
};

TEST_P(GteProjection, AspectSqueezesTheXOffset) {
    struct Case {
        int32_t num, den;
        int32_t sx, left_sx;
    } cases[] = {
        {4, 3, 210, 110},   // 160 + 50
        {16, 9, 197, 122},  // 160 + 50 x 3/4: 197.5 and 122.5, rounded down
        {21, 9, 188, 131},  // 160 + 50 x 4/7
        {0, 9, 210, 110},   // not positive: 1:1
        {16, -1, 210, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << ":" << c.den);
        gte_set_display_aspect(c.num, c.den);
        EXPECT_EQ(project(200, 100, 50, 400), std::make_pair(c.sx, 25));
        EXPECT_EQ(project(200, 100, 50, 400, kRTPT), std::make_pair(c.sx, 25));
        EXPECT_EQ(project(200, -100, 50, 400).first, c.left_sx);
    }
    gte_set_display_aspect(16, 9);
    EXPECT_NE(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
    gte_set_display_aspect(4, 3);
    EXPECT_EQ(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
}

TEST_P(GteProjection, NoSqueezeWhileWidescreenPresentsFourThree) {
    gte_set_display_aspect(16, 9);
    gpu_ws_configure(16, 9, 0, 0, 1);  // no 3D seen yet: a 4:3 scene
    ASSERT_EQ(gpu_ws_present_native_43(), 1);
    EXPECT_EQ(project(200, 100, 50, 400).first, 210);
    gpu_ws_set_full_2d(1);  // a title drawn wide throughout
    ASSERT_EQ(gpu_ws_present_native_43(), 0);
    EXPECT_EQ(project(200, 100, 50, 400).first, 197);
}

TEST_P(GteProjection, FieldOfViewScalesH) {
    struct Case {
        int32_t num, den;
        uint16_t h, same_as;
        int16_t z;
    } cases[] = {
        {1000, 1250, 200, 160, 0x7FFF},  // h = H x 1000 / 1250
        {1000, 1250, 1, 1, 400},         // below the denominator: 1, never 0
        {3, 2, 200, 300, 0x7FFF},
        {0, 5, 200, 200, 0x7FFF},        // below 1: 1:1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.den << " H " << c.h);
        gte_set_fov_scale(1, 1);
        const auto expected = project(c.same_as, 30000, 50, c.z);
        gte_set_fov_scale(c.num, c.den);
        EXPECT_EQ(project(c.h, 30000, 50, c.z), expected);
    }
    gte_set_fov_scale(1, 1);
    EXPECT_NE(project(1, 30000, 50, 400), project(0, 30000, 50, 400));
    EXPECT_NE(project(200, 30000, 50, 0x7FFF), project(160, 30000, 50, 0x7FFF));
}

int netplay_on() { return 1; }

TEST_P(GteProjection, NetplayKeepsHUnscaled) {
    GpuHostHooks hooks{};
    hooks.netplay_active = netplay_on;
    gpu_set_host_hooks(&hooks);
    gte_set_fov_scale(1000, 1250);
    const auto scaled = project(200, 100, 50, 400);
    gte_set_fov_scale(1, 1);
    EXPECT_EQ(scaled, project(200, 100, 50, 400));
}

INSTANTIATE_TEST_SUITE_P(Paths, GteProjection, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "General" : "Fast"; });

}  // namespace

}  // namespace gte_projection_test
