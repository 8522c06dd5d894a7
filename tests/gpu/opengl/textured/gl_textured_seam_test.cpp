// Seam growth of precise triangles: mitred corners, the capped sharp corner, refusals, and the
// attributes re-derived at the moved vertices.
#include <gtest/gtest.h>

#include "gpu/opengl/textured/gl_textured_seam.h"

namespace gl_textured_seam_test {

namespace {

TEST(GlTexturedSeam, RightAngleCornersMoveByTheMitre) {
    float x[3] = {0, 10, 0}, y[3] = {0, 0, 10}, b[3][3];
    ASSERT_EQ(seam_expand(x, y, b, 0.5f), 1);
    EXPECT_NEAR(x[0], -0.5f, 1e-5f);
    EXPECT_NEAR(y[0], -0.5f, 1e-5f);
    // The 45-degree corner: both of its edges move out by exactly the amount.
    EXPECT_NEAR(y[1], -0.5f, 1e-5f);
    EXPECT_NEAR((x[1] + y[1] - 10.0f) / 1.41421356f, 0.5f, 1e-4f);
    EXPECT_NEAR(b[0][0], 1.1f, 1e-5f);
    EXPECT_NEAR(b[0][1], -0.05f, 1e-5f);
    EXPECT_NEAR(b[0][2], -0.05f, 1e-5f);
}

TEST(GlTexturedSeam, WindingDoesNotTurnTheGrowthInward) {
    float x[3] = {0, 0, 10}, y[3] = {0, 10, 0}, b[3][3];
    ASSERT_EQ(seam_expand(x, y, b, 0.5f), 1);
    EXPECT_NEAR(x[0], -0.5f, 1e-5f);
    EXPECT_NEAR(y[0], -0.5f, 1e-5f);
}

TEST(GlTexturedSeam, SharpCornerIsCappedAtTwiceTheAmount) {
    float x[3] = {0, 100, 100}, y[3] = {0, 1, -1}, b[3][3];
    ASSERT_EQ(seam_expand(x, y, b, 0.5f), 1);
    EXPECT_NEAR(x[0], -1.0f, 1e-3f);
    EXPECT_NEAR(y[0], 0.0f, 1e-3f);
}

TEST(GlTexturedSeam, RefusesNothingToGrow) {
    struct Case {
        float x[3], y[3], amount;
    } cases[] = {
        {{0, 10, 0}, {0, 0, 10}, 0.0f},
        {{0, 5, 10}, {0, 5, 10}, 0.5f},   // no area
        {{0, 0, 10}, {0, 0, 10}, 0.5f},   // a zero-length edge
    };
    for (Case& c : cases) {
        float b[3][3];
        const float x0 = c.x[0];
        EXPECT_EQ(seam_expand(c.x, c.y, b, c.amount), 0);
        EXPECT_EQ(c.x[0], x0);
    }
}

TEST(GlTexturedSeam, AttributesFollowTheMovedVertices) {
    float x[3] = {0, 10, 0}, y[3] = {0, 0, 10}, b[3][3];
    ASSERT_EQ(seam_expand(x, y, b, 0.5f), 1);
    // u runs with x and v with y: the moved positions' values come back.
    float uv[6] = {0, 0, 10, 0, 0, 10};
    seam_attr(b, uv, 2, 2, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(uv[i * 2], x[i], 1e-4f) << i;
        EXPECT_NEAR(uv[i * 2 + 1], y[i], 1e-4f) << i;
    }
    // Weighted: sum b w a / sum b w.
    const float bary[3][3] = {{0.5f, 0.5f, 0}, {0, 1, 0}, {0, 0, 1}};
    float a[3] = {0, 10, 20};
    const float w[3] = {1, 3, 1};
    seam_attr(bary, a, 1, 1, w);
    EXPECT_NEAR(a[0], 7.5f, 1e-5f);
    EXPECT_NEAR(a[1], 10.0f, 1e-5f);
    EXPECT_NEAR(a[2], 20.0f, 1e-5f);
}

}  // namespace

}  // namespace gl_textured_seam_test
