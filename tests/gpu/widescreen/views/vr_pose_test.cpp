// VR pose mathematics against values worked out by hand: GTE views and transforms of identity and
// quarter-turn poses, the checked inverse refusing singular and out-of-range matrices, and box
// visibility and ray-box tables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gpu/widescreen/views/vr_pose.h"

namespace vr_pose_test {

namespace {

const double kIdentity[4] = {0, 0, 0, 1};
const double kZero[3] = {0, 0, 0};
// A quarter turn about y: Ry(90) = [[0, 0, 1], [0, 1, 0], [-1, 0, 0]].
const double kQuarterY[4] = {0, std::sqrt(0.5), 0, std::sqrt(0.5)};
const double kSymmetric45[4] = {-M_PI / 4, M_PI / 4, M_PI / 4, -M_PI / 4};

TEST(VrPose, ASymmetricViewHasItsCentreOnTheAxis) {
    VrGteView v{};
    ASSERT_EQ(vr_pose_to_view(kIdentity, kZero, kIdentity, kZero, kSymmetric45, 320, 240, &v, 100), 1);
    EXPECT_EQ(v.size, 176u);
    EXPECT_EQ(v.projection[0], 160 * 65536);  // fx = 320 / (tan 45 - tan -45)
    EXPECT_EQ(v.projection[1], 120 * 65536);
    EXPECT_EQ(v.projection[2], 0);  // ox = 160 - 160
    EXPECT_EQ(v.projection[3], 0);
    EXPECT_EQ(v.rotation[0], 4096);
    EXPECT_EQ(v.rotation[4], 4096);
    EXPECT_EQ(v.rotation[8], 4096);
    EXPECT_EQ(v.valid, 1);
    EXPECT_EQ(v.projection_valid, 1);
}

TEST(VrPose, AQuarterTurnedEyeLooksAtTheOriginFromTheSide) {
    const double eye_position[3] = {1, 0, 0};
    VrGteView v{};
    ASSERT_EQ(vr_pose_to_view(kQuarterY, eye_position, kIdentity, kZero, kSymmetric45, 320, 240, &v, 100), 1);
    // d = Ry(90)ᵀ (0 - (1, 0, 0)) x 100 = (0, 0, -100); the GTE flips y and z.
    EXPECT_EQ(v.translation[0], 0);
    EXPECT_EQ(v.translation[1], 0);
    EXPECT_EQ(v.translation[2], 100);
    // R = C Ry(90)ᵀ C with C = diag(1, -1, -1).
    const int32_t expected[9] = {0, 0, 4096, 0, 4096, 0, -4096, 0, 0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(v.rotation[i], expected[i]) << i;
    double rotation[9], translation[3];
    ASSERT_EQ(vr_pose_to_transform(kQuarterY, eye_position, kIdentity, kZero, rotation, translation, 100), 1);
    EXPECT_NEAR(translation[0], 100, 1e-9);  // Iᵀ (1, 0, 0) x 100
    EXPECT_NEAR(rotation[2], -1, 1e-12);     // C Ry(90) C, row 0 column 2
    EXPECT_NEAR(rotation[6], 1, 1e-12);
}

TEST(VrPose, ViewRefusals) {
    const double twice[4] = {0, 0, 0, std::sqrt(2.0)};  // squared norm 2
    const double wide[4] = {-1.57, 1.0, 0.5, -0.5};
    const double narrow[4] = {0.0, 0.01, 0.5, -0.5};
    const double far_away[3] = {1000, 0, 0};
    const struct Row {
        const char* label;
        const double* eye;
        const double* fov;
        const double* position;
        int width;
        double units;
    } rows[] = {
        {"width 1025", kIdentity, kSymmetric45, kZero, 1025, 100},
        {"units 0.5", kIdentity, kSymmetric45, kZero, 320, 0.5},
        {"not a unit quaternion", twice, kSymmetric45, kZero, 320, 100},
        {"an angle of 1.57", kIdentity, wide, kZero, 320, 100},
        {"too narrow", kIdentity, narrow, kZero, 320, 100},
        {"translation beyond 65536", kIdentity, kSymmetric45, far_away, 320, 100},
    };
    for (const Row& r : rows) {
        VrGteView v{};
        v.size = 7;
        EXPECT_EQ(vr_pose_to_view(r.eye, r.position, kIdentity, kZero, r.fov, r.width, 240, &v, r.units), 0)
            << r.label;
        EXPECT_EQ(v.size, 7u) << r.label << ": untouched";
    }
}

TEST(VrPose, CheckedInverse) {
    const double limits[3] = {1e-9, 1e9, 100};
    const double general[9] = {1, 2, 3, 0, 1, 4, 5, 6, 0};  // determinant 1
    double out[9];
    ASSERT_EQ(psx_vr_inverse3x3(general, limits, out), 1);
    const double expected[9] = {-24, 18, 5, 20, -15, -4, -5, 4, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], expected[i], 1e-9) << i;
    const struct Row {
        const char* label;
        std::vector<double> matrix;
        std::vector<double> limits;
    } refused[] = {
        {"singular", {1, 2, 3, 2, 4, 6, 1, 1, 1}, {1e-9, 1e9, 100}},
        {"an element above the limit", {1, 2, 3, 0, 1, 4, 5, 6, 0}, {1e-9, 1e9, 10}},
        {"determinant below the minimum", {1, 2, 3, 0, 1, 4, 5, 6, 0}, {2, 1e9, 100}},
        {"a NaN", {1, 2, 3, 0, NAN, 4, 5, 6, 0}, {1e-9, 1e9, 100}},
        {"a negative minimum", {1, 2, 3, 0, 1, 4, 5, 6, 0}, {-1, 1e9, 100}},
    };
    for (const Row& r : refused) {
        double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_EQ(psx_vr_inverse3x3(r.matrix.data(), r.limits.data(), untouched), 0) << r.label;
        EXPECT_EQ(untouched[0], 7) << r.label;
    }
}

TEST(VrPose, BoxVisibility) {
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double zero[3] = {0, 0, 0};
    const struct Row {
        const char* label;
        int16_t box[6];
        int visible;
    } rows[] = {
        {"in front", {-10, -10, 100, 10, 10, 200}, 1},
        {"behind", {-10, -10, -200, 10, 10, -100}, 0},
        {"far to the left", {-5000, -10, 100, -4000, 10, 200}, 0},
        {"below the picture", {-10, 3000, 100, 10, 4000, 200}, 0},
        {"inverted", {10, -10, 100, -10, 10, 200}, -1},
        {"a corner out of range", {-10, -10, 100, 32767, 10, 200}, -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(psx_vr_box_visible(r.box, identity, zero, identity, zero, 320, 240, 160, 160, 160, 120), r.visible)
            << r.label;
    const int16_t box[6] = {-10, -10, 100, 10, 10, 200};
    EXPECT_EQ(psx_vr_box_visible(box, identity, zero, identity, zero, 320, 240, 0, 160, 160, 120), -1) << "fx 0";
}

TEST(VrPose, RayBox) {
    const int16_t box[6] = {-5, -5, 10, 5, 5, 20};
    const struct Row {
        const char* label;
        double origin[3], direction[3], minimum, maximum;
        int hit;
        double distance;
    } rows[] = {
        {"straight ahead", {0, 0, 0}, {0, 0, 1}, 0, 100, 1, 10},
        {"starting inside", {0, 0, 15}, {0, 0, 1}, 0, 100, 1, 0},
        {"parallel outside the slab", {0, 100, 0}, {1, 0, 0}, -1000, 1000, 0, 0},
        {"beyond the maximum", {0, 0, 0}, {0, 0, 1}, 0, 5, 0, 0},
        {"minimum above maximum", {0, 0, 0}, {0, 0, 1}, 10, 5, 0, 0},
        {"pointing away", {0, 0, 0}, {0, 0, -1}, 0, 100, 0, 0},
    };
    for (const Row& r : rows) {
        double distance = -7;
        EXPECT_EQ(psx_vr_ray_box(r.origin, r.direction, box, &distance, r.minimum, r.maximum), r.hit) << r.label;
        if (r.hit) EXPECT_DOUBLE_EQ(distance, r.distance) << r.label;
        else EXPECT_EQ(distance, -7) << r.label;
    }
}

}  // namespace

}  // namespace vr_pose_test
