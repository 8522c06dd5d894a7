// GPU enhancement switches: which of them keep precise geometry and projection tracking on.
#include <gtest/gtest.h>

#include "gpu/enhancements.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_title_config.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"

namespace gpu_enhancements_test {

namespace {

class Enhancements : public testing::Test {
protected:
    void SetUp() override { off(); }
    void TearDown() override { off(); }
    static void off() {
        gpu_ws_set_precise_nclip(0);
        gpu_ws_set_margin_override(-1);
        gpu_texture_correction_set(0);
        psx_mod_set_native_wide_projection_correction(0);
        psx_mod_set_render_projective(0);
        gte_geometry_correction_set(0);
        pgxptest::reset();
    }
};

TEST_F(Enhancements, PreciseGeometryFollowsTheSwitchesThatNeedIt) {
    struct Case {
        int texture, geometry, nclip, native_wide;
        int enabled;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {0, 0, 1, 0, 1},
        {0, 0, 0, 1, 1}, {1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.texture << c.geometry << c.nclip << c.native_wide);
        off();
        psx_mod_set_native_wide_projection_correction(c.native_wide);
        gpu_ws_set_precise_nclip(c.nclip);
        gpu_ws_set_margin_override(c.nclip ? 16 : -1);  // precise NCLIP counts only with a margin
        gte_geometry_correction_set(c.geometry);
        gpu_texture_correction_set(c.texture);
        EXPECT_EQ(pgxp_enabled(), c.enabled);
        EXPECT_EQ(gpu_pgxp_rederive_enable(), c.enabled) << "the re-derivation answers the resulting state";
        EXPECT_EQ(pgxp_enabled(), c.enabled);
        EXPECT_EQ(gpu_texture_correction_enabled(), c.texture);
    }
}

TEST_F(Enhancements, PreciseNclipSetterReappliesTheRule) {
    struct Case {
        int margin, geometry, native_wide, nclip;
        int enabled;
    };
    const Case cases[] = {
        {-1, 0, 0, 1, 1},  // the option counts before widescreen gives it a margin
        {16, 0, 0, 1, 1}, {16, 0, 0, 0, 0}, {-1, 1, 0, 0, 1}, {-1, 0, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.margin << " " << c.geometry << c.native_wide << c.nclip);
        off();
        gpu_ws_set_margin_override(c.margin);
        psx_mod_set_native_wide_projection_correction(c.native_wide);
        gte_geometry_correction_set(c.geometry);
        gpu_ws_set_precise_nclip(1 - c.nclip);
        gpu_ws_set_precise_nclip(c.nclip);  // the setter alone decides, nothing re-derives after it
        EXPECT_EQ(pgxp_enabled(), c.enabled);
    }
}

TEST_F(Enhancements, TextureCorrectionOffKeepsPreciseGeometryForGeometryCorrection) {
    gte_geometry_correction_set(1);
    gpu_texture_correction_set(1);
    EXPECT_EQ(pgxp_enabled(), 1);
    gpu_texture_correction_set(0);
    EXPECT_EQ(pgxp_enabled(), 1);
    gte_geometry_correction_set(0);
    EXPECT_EQ(pgxp_enabled(), 0) << "the geometry-correction setter re-derives too";
}

TEST_F(Enhancements, ProjectionTrackingIsOnWhileEitherProjectionSwitchIs) {
    psx_mod_set_render_projective(1);
    EXPECT_EQ(pgxp_projection_tracking(), 1);
    psx_mod_set_native_wide_projection_correction(1);
    psx_mod_set_render_projective(0);
    EXPECT_EQ(pgxp_projection_tracking(), 1) << "native-wide correction still tracks";
    psx_mod_set_native_wide_projection_correction(0);
    EXPECT_EQ(pgxp_projection_tracking(), 0);
    EXPECT_EQ(pgxp_enabled(), 0);
}

TEST_F(Enhancements, NativeWideSwitchZeroesItsHitCounter) {
    psx_mod_set_native_wide_projection_correction(1);
    gpu_native_wide_correction_count_hit();
    gpu_native_wide_correction_count_hit();
    uint64_t hits = 0;
    EXPECT_EQ(gpu_ws_native_wide_projection_correction(&hits), 1);
    EXPECT_EQ(hits, 2u);
    psx_mod_set_native_wide_projection_correction(1);
    EXPECT_EQ(gpu_ws_native_wide_projection_correction(&hits), 1);
    EXPECT_EQ(hits, 0u);
    EXPECT_EQ(gpu_ws_native_wide_projection_correction(nullptr), 1);
}

TEST_F(Enhancements, StatsSkipMissingOutputs) {
    gpu_texture_correction_count(GPU_TEX_SKIP_NO_PACKET);
    uint64_t no_packet = 0;
    gpu_texture_correction_stats(nullptr, nullptr, nullptr, &no_packet, nullptr);
    EXPECT_GE(no_packet, 1u);
}

}  // namespace

}  // namespace gpu_enhancements_test
