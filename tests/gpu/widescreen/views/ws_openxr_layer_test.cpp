// The XR layer without a runtime: enable and the "not_compiled" stage, the pose, input and hands
// overrides checked by size and range and handed out as a runtime would, and the surface check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "gpu/widescreen/views/ws_openxr.h"

namespace ws_openxr_layer_test {

namespace {

PsxOpenXRInput input_record() {
    PsxOpenXRInput r{};
    r.size = sizeof r;
    r.focused = 1;
    r.active[0] = 1;
    r.stick[0][0] = 0.5f;
    r.stick[1][1] = -0.75f;
    r.trigger[0] = r.trigger[1] = 0.25f;
    r.trigger_active[0] = r.trigger_active[1] = 1;
    r.buttons[0] = 15;
    r.buttons[1] = 15;
    r.buttons_active[0] = 3;
    r.buttons_active[1] = 5;
    return r;
}

PsxOpenXRHands hands_record(uint32_t focused) {
    PsxOpenXRHands r{};
    r.size = sizeof r;
    r.focused = focused;
    r.origin_valid = 1;
    r.origin_orientation[3] = 1;
    for (PsxOpenXRHandPose& p : r.poses) {
        p.active = 1;
        p.flags = 3;
        p.position[0] = 0.25f;
        p.orientation[3] = 1;
    }
    return r;
}

class OpenXRLayer : public ::testing::Test {
protected:
    void SetUp() override {
        psx_openxr_enable(0);
        psx_openxr_pose_clear();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(OpenXRLayer, EnablingIsRefusedWithoutARuntime) {
    EXPECT_EQ(psx_openxr_enable(1), 0);
    EXPECT_EQ(psx_openxr_enable(0), 1);
    PsxOpenXRStats stats{};
    psx_openxr_stats(&stats);
    EXPECT_STREQ(stats.stage, "not_compiled");
    EXPECT_EQ(stats.compiled, 0u);
    EXPECT_EQ(psx_openxr_session_active(), 0);
    EXPECT_EQ(psx_openxr_begin(60.0, 512, 240), 0) << "no frame opens for the native surface's picture";
    EXPECT_EQ(psx_openxr_end(1, nullptr), 0);
    EXPECT_EQ(psx_openxr_interp_gate(1, 1, 1, 1), 1);
    EXPECT_EQ(psx_openxr_interp_gate(1, 0, 1, 1), 0);
}

TEST_F(OpenXRLayer, InputOverridesAreCheckedByRange) {
    const struct Row {
        const char* label;
        void (*change)(PsxOpenXRInput&);
    } refused[] = {
        {"size 95", [](PsxOpenXRInput& r) { r.size = 95; }},
        {"trigger 1.5", [](PsxOpenXRInput& r) { r.trigger[0] = 1.5f; }},
        {"buttons 16", [](PsxOpenXRInput& r) { r.buttons[1] = 16; }},
        {"stick NaN", [](PsxOpenXRInput& r) { r.stick[0][1] = std::numeric_limits<float>::quiet_NaN(); }},
        {"focused 2", [](PsxOpenXRInput& r) { r.focused = 2; }},
    };
    ASSERT_EQ(psx_openxr_input_override(nullptr), 1);
    const PsxOpenXRInput good = input_record();
    ASSERT_EQ(psx_openxr_input_override(&good), 1);
    for (const Row& r : refused) {
        PsxOpenXRInput bad = input_record();
        bad.stick[0][0] = 0.9f;  // would show if the refused record were taken
        r.change(bad);
        EXPECT_EQ(psx_openxr_input_override(&bad), 0) << r.label;
    }
    PsxOpenXRInput out{};
    out.size = 95;
    EXPECT_EQ(psx_openxr_input(&out), 0);
    out.size = sizeof out;
    ASSERT_EQ(psx_openxr_input(&out), 1);
    EXPECT_EQ(out.synthetic, 1u);
    EXPECT_FLOAT_EQ(out.stick[0][0], 0.5f) << "the earlier override stays";
    EXPECT_FLOAT_EQ(out.stick[1][1], 0.0f) << "hand 1 is not active";
    EXPECT_EQ(out.buttons[0], 3u);
    EXPECT_EQ(out.buttons[1], 5u) << "masked by its own active mask";
    const uint64_t first = out.sequence;
    ASSERT_EQ(psx_openxr_input(&out), 1);
    EXPECT_GT(out.sequence, first);
    // Without focus nothing of the override reaches a mod.
    PsxOpenXRInput unfocused = input_record();
    unfocused.focused = 0;
    ASSERT_EQ(psx_openxr_input_override(&unfocused), 1);
    ASSERT_EQ(psx_openxr_input(&out), 1);
    EXPECT_FLOAT_EQ(out.stick[0][0], 0.0f);
    EXPECT_EQ(out.buttons[0], 0u);
}

TEST_F(OpenXRLayer, HandsOverridesAreCheckedAndZeroedWithoutFocus) {
    PsxOpenXRHands out{};
    out.size = sizeof out;
    ASSERT_EQ(psx_openxr_hands(&out), 1);
    EXPECT_EQ(out.age_ms, -1) << "the neutral record";
    const PsxOpenXRHands focused = hands_record(1);
    ASSERT_EQ(psx_openxr_hands_override(&focused), 1);
    ASSERT_EQ(psx_openxr_hands(&out), 1);
    EXPECT_EQ(out.synthetic, 1u);
    EXPECT_FLOAT_EQ(out.poses[3].position[0], 0.25f);
    const PsxOpenXRHands unfocused = hands_record(0);
    ASSERT_EQ(psx_openxr_hands_override(&unfocused), 1);
    ASSERT_EQ(psx_openxr_hands(&out), 1);
    for (const PsxOpenXRHandPose& p : out.poses) EXPECT_EQ(p.active, 0u);
    PsxOpenXRHands bad = hands_record(1);
    bad.poses[2].orientation[3] = 2;  // squared norm 4
    EXPECT_EQ(psx_openxr_hands_override(&bad), 0);
    bad = hands_record(1);
    bad.origin_position[1] = 101;
    EXPECT_EQ(psx_openxr_hands_override(&bad), 0);
    out.size = 239;
    EXPECT_EQ(psx_openxr_hands(&out), 0);
}

TEST_F(OpenXRLayer, PoseOverrideOffsetsAndPitches) {
    EXPECT_EQ(psx_openxr_pose_override(11, 0, 0), 0);
    EXPECT_EQ(psx_openxr_pose_pitch_override(91), 0);
    double qa[4] = {0, 0, 0, 1}, qb[4] = {0, 0, 0, 1}, pa[3] = {1, 2, 3}, pb[3] = {0, 0, 0};
    EXPECT_EQ(psx_openxr_pose_bob(qa, qb, pa, pb, 7.5), 7.5);
    EXPECT_EQ(pa[0], 1.0) << "no override: untouched";
    ASSERT_EQ(psx_openxr_pose_override(0.5, -0.25, 0), 1);
    ASSERT_EQ(psx_openxr_pose_pitch_override(90), 1);
    psx_openxr_pose_bob(qa, qb, pa, pb, 0);
    EXPECT_DOUBLE_EQ(pa[0], 1.5);
    EXPECT_DOUBLE_EQ(pb[1], -0.25);
    EXPECT_NEAR(qa[0], std::sin(M_PI / 4), 1e-12);
    EXPECT_NEAR(qb[3], std::cos(M_PI / 4), 1e-12);
}

TEST_F(OpenXRLayer, SurfaceDescriptorsAreCheckedButNeverStoredWithoutASession) {
    static const uint8_t pixels[4 * 4 * 4] = {};
    PsxOpenXRSurface s{};
    s.size = sizeof s;
    s.width = s.height = 4;
    s.orientation[3] = 1;
    s.width_m = s.height_m = 0.5f;
    s.pixels = pixels;
    EXPECT_EQ(psx_openxr_surface_valid(&s), 1);
    EXPECT_EQ(psx_openxr_surface(&s), 0);
    PsxOpenXRSurface out{};
    EXPECT_EQ(psx_openxr_surface_get(0, &out), 0);
    const struct Row {
        const char* label;
        void (*change)(PsxOpenXRSurface&);
    } refused[] = {
        {"eye 2", [](PsxOpenXRSurface& d) { d.eye = 2; }},
        {"width 1025", [](PsxOpenXRSurface& d) { d.width = 1025; }},
        {"not a unit quaternion", [](PsxOpenXRSurface& d) { d.orientation[3] = 0.9f; }},
        {"3 metres wide", [](PsxOpenXRSurface& d) { d.width_m = 3; }},
        {"no pixels", [](PsxOpenXRSurface& d) { d.pixels = nullptr; }},
    };
    for (const Row& r : refused) {
        PsxOpenXRSurface bad = s;
        r.change(bad);
        EXPECT_EQ(psx_openxr_surface_valid(&bad), 0) << r.label;
    }
}

}  // namespace

}  // namespace ws_openxr_layer_test
