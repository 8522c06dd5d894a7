// RTPS/RTPT with the render pose: the record and its view, the posed and transformed sums, the
// projection override, the re-projection of a projective pass and the hand-off to precise geometry.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "gpu/enhancements.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_projection.h"
#include "gpu/gte/gte_render_pose.h"
#include "gpu/render_pass.h"
#include "gpu/widescreen/ws_config.h"
#include "gte_test_support.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"
#include "runtime/clock/clock.h"

namespace gte_render_pose_test {

namespace {

using pgxptest::fx;

constexpr std::array<int32_t, 9> kIdentity = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};

GteRenderPose pose_of(int32_t enable, const std::array<int32_t, 9>& rotation, std::array<int32_t, 3> view) {
    GteRenderPose p{};
    p.enable = enable;
    for (int i = 0; i < 9; ++i) p.rotation[i] = rotation[i];
    for (int i = 0; i < 3; ++i) p.view[i] = view[i];
    return p;
}

void clear_pose() {
    const GteRenderPose zero{};
    gte_render_pose_set(&zero);
}

// The registers a projection writes.
struct Result {
    uint32_t mac[3], ir[3], sxy, sz3, flag;
    bool operator==(const Result&) const = default;
};

class RenderPose : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        pgxptest::reset();
        gpu_ws_reset();
        clear_pose();
        gte_set_exact_only(GetParam());
    }
    void TearDown() override {
        g_psx_render_pass_active = 0;
        gpu_render_projective_end();
        psx_mod_set_render_projective(0);
        clear_pose();
        gte_set_display_aspect(4, 3);
        gte_set_exact_only(0);
        gpu_ws_reset();
        pgxptest::reset();
    }

    // H 200, screen centre (160, 120), rotation rt (identity by default) and translation tr.
    void view(const std::array<int32_t, 9>& rt = kIdentity, std::array<int32_t, 3> tr = {0, 0, 0}) {
        for (int i = 0; i < 4; ++i)
            rig.ctrl(uint32_t(i), uint16_t(rt[2 * i]) | uint32_t(uint16_t(rt[2 * i + 1])) << 16);
        rig.ctrl(4, uint16_t(rt[8]));
        for (int i = 0; i < 3; ++i) rig.ctrl(5 + uint32_t(i), uint32_t(tr[i]));
        rig.ctrl(24, 160u << 16);
        rig.ctrl(25, 120u << 16);
        rig.ctrl(26, 200);
    }
    Result project(int16_t x, int16_t y, int16_t z, uint32_t command = gte_command(kRTPS)) {
        for (int i = 0; i < 3; ++i) rig.vertex(i, x, y, z);
        rig.run(command);
        return {{rig.rd(25), rig.rd(26), rig.rd(27)}, {rig.rd(9), rig.rd(10), rig.rd(11)}, rig.rd(14), rig.rd(19),
                rig.rc(31)};
    }
    static std::pair<int32_t, int32_t> screen(const Result& r) { return {int16_t(r.sxy), int16_t(r.sxy >> 16)}; }

    // A render pass that draws projectively, with the override set in pose.
    static void projective_pass() {
        psx_mod_set_render_projective(1);
        ASSERT_EQ(gpu_render_projective_begin(), 1);
        g_psx_render_pass_active = 1;
    }

    GteRig rig;
};

TEST(RenderPoseRecord, CopiesTheRecordAndDecidesWhetherThePoseIsActive) {
    const std::array<int32_t, 9> swap = {0, 4096, 0, 4096, 0, 0, 0, 0, 4096};
    const std::array<int32_t, 9> nearly = {4095, 0, 0, 0, 4096, 0, 0, 0, 4096};
    struct Case {
        const char* name;
        int32_t enable;
        std::array<int32_t, 9> rotation;
        bool active;
    } cases[] = {
        {"identity, enabled", 1, kIdentity, false},
        {"rotation, not enabled", 0, swap, false},
        {"rotation, enabled", 1, swap, true},
        {"one step off the identity", 7, nearly, true},
    };
    for (const Case& c : cases) {
        GteRenderPose in = pose_of(c.enable, c.rotation, {1, -2, 3});
        in.transform[11] = 0.25;
        gte_render_pose_set(&in);
        EXPECT_EQ(PSXZorv::GTE::render_pose_active(), c.active) << c.name;
        GteRenderPose out{};
        gte_render_pose_get(&out);
        EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0) << c.name;
        int32_t v[3] = {};
        gte_render_view_get(v);
        EXPECT_EQ(v[0], 1) << c.name;
        EXPECT_EQ(v[1], -2) << c.name;
        EXPECT_EQ(v[2], 3) << c.name;
    }
    const int32_t moved[3] = {4, 5, 6};
    gte_render_view_set(moved);
    GteRenderPose out{};
    gte_render_pose_get(&out);
    EXPECT_EQ(out.view[0], 4);
    EXPECT_EQ(out.view[2], 6);
    EXPECT_EQ(out.transform[11], 0.25) << "the rest of the record stays";
    gte_render_pose_set(nullptr);
    gte_render_view_set(nullptr);
    gte_render_pose_get(nullptr);
    gte_render_view_get(nullptr);
    gte_render_pose_get(&out);
    EXPECT_EQ(out.view[1], 5);
    clear_pose();
}

TEST(RenderPoseRecord, AnythingThePoseAsksSendsProjectionsThroughTheGeneralPath) {
    pgxptest::reset();
    gte_set_display_aspect(4, 3);
    gte_set_fov_scale(1, 1);
    clear_pose();
    ASSERT_EQ(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
    GteRenderPose p{};
    int32_t GteRenderPose::*fields[] = {&GteRenderPose::projection, &GteRenderPose::transform_enable};
    for (auto field : fields) {
        p = GteRenderPose{};
        p.*field = 1;
        gte_render_pose_set(&p);
        EXPECT_NE(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
        clear_pose();
        EXPECT_EQ(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
    }
    const int32_t up[3] = {0, 1, 0};
    gte_render_view_set(up);
    EXPECT_NE(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
    clear_pose();
    pgxp_set_enabled(1);
    pgxp_set_preserve_projection(1);
    EXPECT_NE(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u) << "preserve projection recomputes the position";
    pgxp_set_preserve_projection(0);
    EXPECT_EQ(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
    pgxp_set_projection_tracking(1);
    EXPECT_NE(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u) << "tracking records the projection";
    pgxp_set_enabled(0);
    EXPECT_EQ(g_gte_hooks & GTE_HOOKS_PROJECTION, 0u);
    pgxptest::reset();
}

// A pose of rotation R and view t projects as the plain GTE with RT = R and TR = t.
TEST_P(RenderPose, PosedVertexMatchesTheSameViewInTheGte) {
    const std::array<int32_t, 9> swap = {0, 4096, 0, 4096, 0, 0, 0, 0, 4096};
    const std::array<int32_t, 9> half = {2048, 0, 0, 0, -4096, 0, 0, 1024, 4096};
    struct Case {
        const char* name;
        int32_t enable;
        std::array<int32_t, 9> rotation;
        std::array<int32_t, 3> view;
    } cases[] = {
        {"view offset alone", 0, swap, {10, -20, 100}},
        {"identity pose: its view is the offset", 1, kIdentity, {10, -20, 100}},
        {"swapped axes", 1, swap, {5, 0, 50}},
        {"scaled and sheared", 1, half, {-7, 3, 250}},
    };
    for (const Case& c : cases) {
        for (uint32_t command : {gte_command(kRTPS), gte_command(kRTPS, 0), gte_command(kRTPT)}) {
            SCOPED_TRACE(testing::Message() << c.name << " command " << std::hex << command);
            const bool plain_rotation = c.enable == 0 || c.rotation == kIdentity;
            clear_pose();
            view(plain_rotation ? kIdentity : c.rotation, c.view);
            const Result expected = project(300, -120, 900, command);
            view();
            const GteRenderPose p = pose_of(c.enable, c.rotation, c.view);
            gte_render_pose_set(&p);
            EXPECT_EQ(project(300, -120, 900, command), expected);
        }
    }
}

TEST_P(RenderPose, FloatTransformActsOnlyInAProjectivePass) {
    view();
    const Result plain = project(300, -120, 900);
    GteRenderPose p{};
    p.transform_enable = 1;
    p.transform[0] = p.transform[4] = p.transform[8] = 0.5;
    p.transform[11] = 10;
    gte_render_pose_set(&p);
    EXPECT_EQ(project(300, -120, 900), plain) << "no projective pass";

    p.projection = 1;
    p.focal[0] = p.focal[1] = 200 << 16;
    gte_render_pose_set(&p);
    projective_pass();
    clear_pose();
    view({2048, 0, 0, 0, 2048, 0, 0, 0, 2048}, {0, 0, 10});
    const Result halved = project(300, -120, 900);
    view();
    gte_render_pose_set(&p);
    const Result posed = project(300, -120, 900);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(posed.mac[i], halved.mac[i]);
        EXPECT_EQ(posed.ir[i], halved.ir[i]);
    }
    EXPECT_EQ(posed.sz3, halved.sz3);

    // Halves round away from zero: sf clear shows the sums themselves.
    struct Case {
        int16_t x;
        double m;
        int32_t mac1;
    } cases[] = {
        {3, 1.0 / 8192, 2}, {-3, 1.0 / 8192, -2}, {5, 1.0 / 16384, 1}, {1, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        p.transform[0] = c.m;
        gte_render_pose_set(&p);
        EXPECT_EQ(int32_t(project(c.x, 0, 900, gte_command(kRTPS, 0)).mac[0]), c.mac1) << c.x << " x " << c.m;
    }
}

TEST_P(RenderPose, OverrideProjectsWithItsOwnFocalLengths) {
    struct Case {
        const char* name;
        int32_t fx, fy;
        uint32_t reference_h;
        int32_t ox, oy;
        std::pair<int32_t, int32_t> sxy;
    } cases[] = {
        {"focal lengths", 200 << 16, 100 << 16, 0, 0, 0, {210, 132}},  // 120 + 50 x 100 / 400 = 132.5
        {"H over the reference H", 200 << 16, 100 << 16, 100, 0, 0, {260, 145}},
        {"screen offsets", 200 << 16, 100 << 16, 0, 10 << 16, -(5 << 16), {220, 127}},
        {"negative focal", -(200 << 16), 100 << 16, 400, 0, 0, {135, 126}},
    };
    view();
    gte_set_display_aspect(16, 9);  // the override takes no horizontal factor
    for (const Case& c : cases) {
        GteRenderPose p{};
        p.projection = 1;
        p.focal[0] = c.fx;
        p.focal[1] = c.fy;
        p.reference_h = c.reference_h;
        p.offset[0] = c.ox;
        p.offset[1] = c.oy;
        gte_render_pose_set(&p);
        EXPECT_EQ(screen(project(100, 50, 400)), c.sxy) << c.name;
        EXPECT_EQ(screen(project(100, 50, 400, gte_command(kRTPT))), c.sxy) << c.name;
    }
    gte_set_display_aspect(4, 3);
    const Result ordinary = [&] {
        clear_pose();
        return project(100, 50, 0);
    }();
    GteRenderPose p{};
    p.projection = 1;
    p.focal[0] = p.focal[1] = 200 << 16;
    gte_render_pose_set(&p);
    EXPECT_EQ(project(100, 50, 0), ordinary) << "SZ3 0 keeps the ordinary projection";
}

TEST_P(RenderPose, ProjectivePassReprojectsFromTheUnsaturatedSums) {
    // Row 1 at one half: a1 = 100.5 x 4096 while IR1 is 100.
    view({2048, 0, 0, 0, 4096, 0, 0, 0, 4096});
    GteRenderPose p{};
    p.projection = 1;
    p.focal[0] = p.focal[1] = 800 << 16;
    gte_render_pose_set(&p);
    EXPECT_EQ(screen(project(201, 0, 400)).first, 360) << "override from IR1 outside a pass";
    projective_pass();
    ASSERT_TRUE(PSXZorv::GTE::render_projective());
    struct Case {
        const char* name;
        uint32_t command;
        int32_t sx, shadow_x;
        bool record;
    } cases[] = {
        {"sf set", gte_command(kRTPS), 361, 361 << 16, true},
        {"lm set", gte_command(kRTPS, 1, 1), 360, 360 << 16, false},
        {"sf clear: IR1 saturates", gte_command(kRTPS, 0), 0x3FF, 0x0FFFFFFF, false},
    };
    for (const Case& c : cases) {
        pgxp_invalidate_all();
        const Result r = project(201, 0, 400, c.command);
        EXPECT_EQ(screen(r).first, c.sx) << c.name;
        int32_t x = 0, y = 0;
        ASSERT_EQ(pgxp_get_gte_sxy(2, &x, &y), 1) << c.name;
        EXPECT_EQ(x, c.shadow_x) << c.name << ": the override's own sums reach precise geometry";
        float record[4] = {};
        ASSERT_EQ(pgxp_get_gte_projection(2, r.sxy, record), int(c.record)) << c.name;
        if (c.record) {
            EXPECT_FLOAT_EQ(record[0], 100.5f * 800 + 400 * 160);
            EXPECT_FLOAT_EQ(record[1], 400 * 120);
            EXPECT_FLOAT_EQ(record[2], 400);
            EXPECT_FLOAT_EQ(record[3], 1);
        }
    }
    // A depth sum of at most 0xFFF (SZ3 0) keeps the ordinary projection.
    EXPECT_EQ(screen(project(0, 0, 0)).first, 160);
}

TEST_P(RenderPose, PreciseGeometryReceivesThePreciseProjection) {
    view({2048, 0, 0, 0, 4096, 0, 0, 0, 4096});
    pgxp_set_enabled(1);
    struct Case {
        const char* name;
        int preserve, tracking;
        int32_t aspect_num, aspect_den;
        double x;
        float record_x;
    } cases[] = {
        {"fixed point", 0, 0, 4, 3, 210.0, 0},
        {"preserve projection", 1, 0, 4, 3, 210.25, 0},
        {"projection record", 0, 1, 4, 3, 210.0, 200 * 100 + 160 * 400},
        {"record with the aspect factor", 1, 1, 16, 9, 160 + 50.25 * 3 / 4, 200 * 100 * 3 / 4 + 160 * 400},
    };
    for (const Case& c : cases) {
        pgxp_set_preserve_projection(c.preserve);
        pgxp_set_projection_tracking(c.tracking);
        gte_set_display_aspect(c.aspect_num, c.aspect_den);
        const Result r = project(201, 0, 400);
        int32_t x = 0, y = 0;
        ASSERT_EQ(pgxp_get_gte_sxy(2, &x, &y), 1) << c.name;
        EXPECT_EQ(x, int32_t(fx(c.x))) << c.name;
        EXPECT_EQ(y, int32_t(fx(120))) << c.name;
        float record[4] = {};
        ASSERT_EQ(pgxp_get_gte_projection(2, r.sxy, record), c.tracking) << c.name;
        if (c.tracking) {
            EXPECT_FLOAT_EQ(record[0], c.record_x) << c.name;
            EXPECT_FLOAT_EQ(record[1], 120 * 400) << c.name;
            EXPECT_FLOAT_EQ(record[2], 400) << c.name;
            EXPECT_FLOAT_EQ(record[3], 100) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RenderPose, ::testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "General" : "Fast"; });

}  // namespace

}  // namespace gte_render_pose_test
