// Seam growth of untextured precise triangles: depth-tested ones grow outward at scale 2 with their
// colours and depths re-derived at the moved corners; others keep their corners.
#include <gtest/gtest.h>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/opengl/textured/gl_textured_seam.h"

namespace gl_untextured_seam_test {

namespace {

// A right triangle with legs of 16 at (200, 100), precise and depth-armed with depths z.
void arm(const GpuBackend& t, float z0, float z1, float z2) {
    t.set_precise_triangle(1, 200 << 16, 100 << 16, 216 << 16, 100 << 16, 200 << 16, 116 << 16);
    t.set_depth_triangle(1, z0, z1, z2);
}

// Vertex i of the untextured batch counted from `first`.
const float* batch_vertex(int first, int i) { return g_flat_batch.verts + (first + i) * kFlatFloats; }

using GlUntexturedSeam = GlTexturedTest<2>;

TEST_F(GlUntexturedSeam, DepthTestedTrianglesGrowWithTheirColoursAndDepths) {
    if (g_gl_scale.internal_scale != 2) GTEST_SKIP() << "scale 2 not available";
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_seam(2);
    const uint64_t grown = seam_expansion_count();
    const int first = g_flat_batch.count;
    arm(*table_, 2000, 3000, 4000);
    // Red 0 at the right-angle corner, 248 at the other two.
    table_->draw_gouraud_triangle(200, 100, 0x000000, 216, 100, 0x0000F8, 200, 116, 0x0000F8);
    ASSERT_EQ(g_flat_batch.count, first + 3);
    EXPECT_EQ(seam_expansion_count(), grown + 1);

    // Half a native pixel outward: the right-angle corner moves by the mitre (-0.5, -0.5), where
    // its weights are (1.0625, -0.03125, -0.03125).
    const float* v0 = batch_vertex(first, 0);
    EXPECT_NEAR(v0[0], 199.5f, 1e-4f);
    EXPECT_NEAR(v0[1], 99.5f, 1e-4f);
    EXPECT_NEAR(v0[2], -2.0f * 0.03125f * 248.0f / 255.0f, 1e-5f);
    const float z0 = 1.0f / (1.0625f / 2000.0f - 0.03125f / 3000.0f - 0.03125f / 4000.0f);
    EXPECT_NEAR(v0[5], 2.0f * z0, 0.05f) << "the depth code of the re-derived depth";
    EXPECT_NEAR(batch_vertex(first, 1)[1], 99.5f, 1e-4f) << "the top edge moved up";
    EXPECT_NEAR(batch_vertex(first, 2)[0], 199.5f, 1e-4f) << "the left edge moved left";

    // Output pixel 399 lies half a native pixel left of the triangle's left edge at x 200.
    uint8_t px[4];
    surface_rgba(399, 210, px);
    EXPECT_GT(px[0], 0);
}

TEST_F(GlUntexturedSeam, OtherTrianglesKeepTheirCorners) {
    if (g_gl_scale.internal_scale != 2) GTEST_SKIP() << "scale 2 not available";
    const struct {
        const char* name;
        int seam, pgxp_depth, semi;
        float z0;
    } cases[] = {
        {"seam mode off", 0, 1, 0, 3000},
        {"depth buffer off", 2, 0, 0, 3000},
        {"semi-transparent", 2, 1, 1, 3000},
        {"nearer than the depth limit", 2, 1, 0, 1000},
    };
    for (const auto& c : cases) {
        gl_renderer_set_pgxp_depth(c.pgxp_depth);
        gl_renderer_set_pgxp_seam(c.seam);
        table_->set_semi_transparency(c.semi, 0);
        const uint64_t grown = seam_expansion_count();
        const int first = g_flat_batch.count;
        arm(*table_, c.z0, 3000, 3000);
        table_->draw_flat_triangle(200, 100, 216, 100, 200, 116, 0x001F);
        ASSERT_EQ(g_flat_batch.count, first + 3) << c.name;
        EXPECT_EQ(seam_expansion_count(), grown) << c.name;
        const float* v0 = batch_vertex(first, 0);
        EXPECT_EQ(v0[0], 200.0f) << c.name;
        EXPECT_EQ(v0[1], 100.0f) << c.name;
        EXPECT_NEAR(v0[5], 2.0f * c.z0, 1e-3f) << c.name << ": the armed depth's code";
        gl_flush_batches(0x7F01);
    }
    table_->set_semi_transparency(0, 0);
}

using GlUntexturedSeamScale1 = GlTexturedTest<1>;

TEST_F(GlUntexturedSeamScale1, SeamsDoNotGrowAtScale1) {
    gl_renderer_set_pgxp_depth(1);
    gl_renderer_set_pgxp_seam(2);
    const uint64_t grown = seam_expansion_count();
    const int first = g_flat_batch.count;
    arm(*table_, 3000, 3000, 3000);
    table_->draw_flat_triangle(200, 100, 216, 100, 200, 116, 0x001F);
    ASSERT_EQ(g_flat_batch.count, first + 3);
    EXPECT_EQ(seam_expansion_count(), grown);
    EXPECT_EQ(batch_vertex(first, 0)[0], 200.0f);
    gl_flush_batches(0x7F01);
}

}  // namespace

}  // namespace gl_untextured_seam_test
