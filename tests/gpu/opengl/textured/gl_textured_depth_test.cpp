// Depth of precise geometry on textured triangles: which triangles are depth-tested, when the depth
// buffer is cleared, and seam growth (none at scale 1, outward at scale 2).
#include <gtest/gtest.h>

#include "gl_textured_fixture.h"
#include "gpu/opengl/textured/gl_textured_depth.h"
#include "gpu/opengl/textured/gl_textured_seam.h"

namespace gl_textured_depth_test {

namespace {

using GlTexturedDepth = GlTexturedTest<1>;

// An opaque precise triangle at x0 with depths z; its texel is a 15-bit red at (128, 0).
void precise_triangle(const GpuBackend& t, int x0, float z0, float z1, float z2) {
    t.set_precise_triangle(1, x0 << 16, 100 << 16, (x0 + 16) << 16, 100 << 16, x0 << 16, 116 << 16);
    t.set_depth_triangle(1, z0, z1, z2);
    t.draw_textured_triangle(x0, 100, 0, 0, x0 + 16, 100, 0, 0, x0, 116, 0, 0, 0, 0, 0x0102);
}

TEST_F(GlTexturedDepth, NearTrianglesAreNotDepthTested) {
    gl_renderer_set_pgxp_depth(1);
    put(128, 0, 0x001F);
    struct Row {
        float z[3];
        uint64_t tested;
    } rows[] = {{{900, 2000, 3000}, 0}, {{1024, 2000, 3000}, 1}, {{5000, 5000, 5000}, 1}};
    int x = 200;
    for (const Row& r : rows) {
        const uint64_t before = depth_counters().tested;
        precise_triangle(*table_, x, r.z[0], r.z[1], r.z[2]);
        EXPECT_EQ(depth_counters().tested - before, r.tested) << r.z[0];
        EXPECT_EQ(get(x + 2, 102), 0x001F) << r.z[0];  // drawn either way
        x += 32;
    }
}

TEST_F(GlTexturedDepth, SemiTransparentAndUnarmedTrianglesAreNotDepthTested) {
    gl_renderer_set_pgxp_depth(1);
    table_->set_semi_transparency(1, 1);
    precise_triangle(*table_, 200, 3000, 3000, 3000);
    table_->set_semi_transparency(0, 0);
    gl_renderer_set_pgxp_depth(0);
    precise_triangle(*table_, 240, 3000, 3000, 3000);
    EXPECT_EQ(depth_counters().tested, 0u);
}

TEST_F(GlTexturedDepth, AJumpOfTheThresholdClearsTheDepthBuffer) {
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_depth_threshold(4096.0f);
    put(128, 0, 0x001F);
    precise_triangle(*table_, 200, 2000, 2000, 2000);  // first use: clear for reason 0
    EXPECT_EQ(depth_counters().clears_by_reason[0], 1u);
    precise_triangle(*table_, 200, 7000, 7000, 7000);  // 5,000 further
    EXPECT_EQ(depth_counters().clears_by_reason[3], 1u);
    precise_triangle(*table_, 200, 11000, 11000, 11000);  // 4,000 further
    EXPECT_EQ(depth_counters().clears_by_reason[3], 1u);
    EXPECT_EQ(depth_counters().clears, 2u);
    EXPECT_EQ(depth_counters().tested, 3u);
}

TEST_F(GlTexturedDepth, FartherTriangleBehindANearerOneIsHidden) {
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_depth_threshold(0.0f);
    put(128, 0, 0x001F);
    put(129, 0, 0x03E0);
    precise_triangle(*table_, 200, 2000, 2000, 2000);
    table_->set_precise_triangle(1, 200 << 16, 100 << 16, 216 << 16, 100 << 16, 200 << 16, 116 << 16);
    table_->set_depth_triangle(1, 9000, 9000, 9000);
    table_->draw_textured_triangle(200, 100, 1, 0, 216, 100, 1, 0, 200, 116, 1, 0, 0, 0, 0x0102);
    EXPECT_EQ(get(202, 102), 0x001F);
}

TEST_F(GlTexturedDepth, SeamsDoNotGrowAtScale1) {
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_seam(1);
    const uint64_t before = seam_expansion_count();
    precise_triangle(*table_, 200, 3000, 3000, 3000);
    get(0, 0);
    EXPECT_EQ(depth_counters().tested, 1u);
    EXPECT_EQ(seam_expansion_count(), before);
}

using GlTexturedDepthScale2 = GlTexturedTest<2>;

TEST_F(GlTexturedDepthScale2, SeamsGrowDepthTestedTrianglesOutward) {
    if (g_gl_scale.internal_scale != 2) GTEST_SKIP() << "scale 2 not available";
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_seam(2);
    put(128, 0, 0x001F);
    const uint64_t before = seam_expansion_count();
    precise_triangle(*table_, 200, 3000, 3000, 3000);
    EXPECT_EQ(seam_expansion_count(), before + 1);
    uint8_t px[4];
    // Output pixel 399 lies half a native pixel left of the triangle's left edge at x 200.
    surface_rgba(399, 210, px);
    EXPECT_EQ(px[0], 248);
}

}  // namespace

}  // namespace gl_textured_depth_test
