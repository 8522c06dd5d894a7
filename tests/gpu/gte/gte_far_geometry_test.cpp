// RTPS/RTPT with far geometry: the squeeze suppressed at the far threshold, the dome expansion and
// its sites, the SZ statistics, the dome probe, and the projection record of a dome-stretched vertex.
#include <gtest/gtest.h>

#include <array>

#include "gpu/gte/gte.h"
#include "gpu/gte/gte_dome_sites.h"
#include "gpu/gte/gte_far_geometry.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_title_config.h"
#include "gte_test_support.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"

namespace gte_far_geometry_test {

namespace {

struct Stats {
    uint32_t minimum;
    int32_t maximum, count;
    uint32_t far;
    bool operator==(const Stats&) const = default;
};

Stats read_stats() {
    Stats s{};
    gte_ws_get_sz_stats(&s.minimum, &s.maximum, &s.count, &s.far);
    return s;
}

void reset_all() {
    PSXZorv::GTE::far_geometry_reset();
    gte_ws_dome_sites_reset();
    gte_set_display_aspect(4, 3);
    gte_set_fov_scale(1, 1);
    gpu_ws_reset();
}

class FarGeometry : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        reset_all();
        pgxptest::reset();
        gte_set_exact_only(GetParam());
        // A wide frame: widescreen drawn wide throughout, so nothing vetoes the factors.
        gpu_ws_set_full_2d(1);
    }
    void TearDown() override {
        reset_all();
        pgxptest::reset();
        gte_set_exact_only(0);
    }
    // SX of one vertex at x 460 and depth z, H 200: x = 160 + 460 x 200 / z.
    int32_t sx(int16_t z, uint32_t op = kRTPS) {
        GteRig g;
        g.identity_view(200);
        g.ctrl(24, 160u << 16);
        for (int i = 0; i < 3; ++i) g.vertex(i, 460, 0, z);
        g.run(gte_command(op));
        return int16_t(g.rd(14) & 0xFFFF);
    }
    // At depth 899 or 900 (offset 102.2): x = 262 unscaled, 236 at 3/4, 296 at 48/36.
    static constexpr int32_t kPlain = 262, kSqueezed = 236, kStretched = 296;
};

TEST_P(FarGeometry, SuppressionExemptsFarGeometryFromTheSqueeze) {
    struct Case {
        const char* name;
        bool suppress, dome;
        int16_t z;
        int32_t x;
    } cases[] = {
        {"no suppression: near squeezed", false, false, 899, kSqueezed},
        {"no suppression: far squeezed too", false, false, 900, kSqueezed},
        {"suppression: 899 squeezed", true, false, 899, kSqueezed},
        {"suppression: 900 left alone", true, false, 900, kPlain},
        {"suppression and dome: 900 stretched", true, true, 900, kStretched},
        {"suppression and dome: 899 squeezed", true, true, 899, kSqueezed},
        {"dome without suppression: aspect wins", false, true, 900, kSqueezed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all();
        gpu_ws_set_full_2d(1);
        gte_set_display_aspect(16, 9);
        gte_ws_set_suppress(c.suppress);
        gte_ws_set_dome_expand(c.dome, 16, 9);
        EXPECT_EQ(sx(c.z), c.x);
        EXPECT_EQ(sx(c.z, kRTPT), c.x);
    }
}

TEST_P(FarGeometry, DomeExpansionStretchesFarVerticesWithoutAnAspect) {
    struct Case {
        const char* name;
        int32_t on, width, height, threshold;
        int16_t z;
        int32_t x;
    } cases[] = {
        {"16:9 far", 1, 16, 9, 900, 900, kStretched},
        {"16:9 near", 1, 16, 9, 900, 899, kPlain},
        {"off", 0, 16, 9, 900, 900, kPlain},
        {"4:3 is 1:1", 1, 4, 3, 900, 900, kPlain},
        {"narrower than 4:3", 1, 1, 1, 900, 900, kPlain},
        {"not positive", 1, 16, 0, 900, 900, kPlain},
        {"negative sides", 1, -16, -9, 900, 900, kPlain},
        {"largest sides, same ratio", 1, 16 * 4095, 9 * 4095, 900, 900, kStretched},
        {"width above 65535", 1, 65536, 9, 900, 900, kPlain},
        {"both far above 65535", 1, INT32_MAX, 65536, 900, 900, kPlain},
        {"threshold lowered", 1, 16, 9, 400, 899, kStretched},
        {"threshold raised", 1, 16, 9, 901, 900, kPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gte_ws_set_far_threshold(c.threshold);
        gte_ws_set_dome_expand(c.on, c.width, c.height);
        EXPECT_EQ(sx(c.z), c.x);
    }
    gte_ws_set_dome_expand(1, 16, 9);
    EXPECT_NE(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
    gte_ws_set_dome_expand(0, 16, 9);
    EXPECT_EQ(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
}

TEST_P(FarGeometry, NoDomeWhileTheSceneIsPresentedFourThree) {
    gpu_ws_set_full_2d(0);
    gpu_ws_configure(16, 9, 0, 0, 1);  // no 3D seen yet: a 4:3 scene
    gte_ws_set_dome_expand(1, 16, 9);
    EXPECT_EQ(sx(900), kPlain);
    EXPECT_EQ(read_stats().count, 0);
}

TEST_P(FarGeometry, ADomeSiteTakesTheDomeRuleEvenOverTheAspect) {
    // The projection site is 0: only a configured 0x1FFFFFF8 (0 minus 8) matches.
    gte_set_display_aspect(16, 9);
    for (const uint32_t site : {0x00000000u, 0x80012345u}) {
        gte_ws_configure_dome_sites(&site, 1);
        EXPECT_EQ(sx(900), kSqueezed) << std::hex << site;
    }
    const uint32_t matching = 0xFFFFFFF8u;
    gte_ws_configure_dome_sites(&matching, 1);
    EXPECT_EQ(sx(900), kPlain);  // dome expansion off: no factor at all
    EXPECT_EQ(sx(899), kPlain);
    gte_ws_set_dome_expand(1, 16, 9);
    EXPECT_EQ(sx(900), kStretched);
    EXPECT_EQ(sx(899), kPlain);
}

TEST_P(FarGeometry, StatisticsCountTestedAndFarVerticesUntilRead) {
    EXPECT_EQ(read_stats(), (Stats{0, 0, 0, 0}));  // minimum reads 0 with nothing counted
    gte_set_display_aspect(16, 9);
    gte_ws_set_suppress(1);
    sx(899);
    sx(1200);
    sx(500);
    // Suppression counts each vertex; a far one also passes the dome rule, which is off here.
    EXPECT_EQ(read_stats(), (Stats{500, 1200, 3, 1}));
    EXPECT_EQ(read_stats(), (Stats{0, 0, 0, 0}));
    // With the dome rule on, a far vertex under suppression is counted by both steps.
    gte_ws_set_dome_expand(1, 16, 9);
    sx(1000);
    EXPECT_EQ(read_stats(), (Stats{1000, 1000, 2, 2}));
    uint32_t only_far = 7;
    gte_ws_get_sz_stats(nullptr, nullptr, nullptr, &only_far);
    EXPECT_EQ(only_far, 0u);
}

TEST_P(FarGeometry, ReplayKeepsTheDecisionButCountsNothing) {
    gte_ws_set_dome_expand(1, 16, 9);
    gte_dome_probe(1, 100);
    ASSERT_EQ(gte_replay_side_effects_begin(), 1);
    EXPECT_EQ(sx(900), kStretched);
    gte_replay_side_effects_end();
    EXPECT_EQ(read_stats().count, 0);
    EXPECT_EQ(gte_dome_probe_dump(nullptr, nullptr, nullptr, 48), 0);
}

TEST_P(FarGeometry, ProbeRecordsDeepVerticesUnderTheProjectionSite) {
    gte_dome_probe(1, 1000);
    EXPECT_NE(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
    for (const int16_t z : {999, 1000, 3000, 2000}) sx(z);
    sx(1500, kRTPT);  // three vertices
    std::array<uint32_t, 48> address{}, count{}, maximum{};
    ASSERT_EQ(gte_dome_probe_dump(address.data(), count.data(), maximum.data(), 48), 1);
    EXPECT_EQ(address[0], 0u);
    EXPECT_EQ(count[0], 6u);
    EXPECT_EQ(maximum[0], 3000u);
    EXPECT_EQ(gte_dome_probe_dump(address.data(), count.data(), maximum.data(), 0), 0);

    gte_dome_probe(0, -1);  // off: the table stays, nothing more is recorded
    sx(4000);
    ASSERT_EQ(gte_dome_probe_dump(address.data(), count.data(), maximum.data(), 48), 1);
    EXPECT_EQ(count[0], 6u);
    gte_dome_probe(1, 0);  // on again: cleared; a limit below 1 keeps 1000
    sx(999);
    EXPECT_EQ(gte_dome_probe_dump(address.data(), count.data(), maximum.data(), 48), 0);
    sx(1000);
    EXPECT_EQ(gte_dome_probe_dump(address.data(), count.data(), maximum.data(), 48), 1);
}

TEST_P(FarGeometry, ProjectionRecordCarriesTheDomeFactor) {
    pgxp_set_enabled(1);
    pgxp_set_projection_tracking(1);
    float plain[4] = {}, stretched[4] = {};
    GteRig g;
    g.identity_view(200);
    for (int i = 0; i < 3; ++i) g.vertex(i, 450, 0, 900);
    g.run(gte_command(kRTPS));
    ASSERT_EQ(pgxp_get_gte_projection(2, g.rd(14), plain), 1);
    gte_ws_set_dome_expand(1, 16, 9);
    g.run(gte_command(kRTPS));
    ASSERT_EQ(pgxp_get_gte_projection(2, g.rd(14), stretched), 1);
    EXPECT_FLOAT_EQ(stretched[0], plain[0] * 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(stretched[1], plain[1]);
    EXPECT_FLOAT_EQ(stretched[2], 900.0f);
}

TEST(FarGeometrySettings, ThresholdAndDomeRatioReadBack) {
    reset_all();
    EXPECT_EQ(gte_ws_get_far_threshold(), 900);
    gte_ws_set_far_threshold(-5);
    EXPECT_EQ(gte_ws_get_far_threshold(), -5);
    reset_all();
}

INSTANTIATE_TEST_SUITE_P(Paths, FarGeometry, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "General" : "Fast"; });

}  // namespace

}  // namespace gte_far_geometry_test
