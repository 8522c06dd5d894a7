// The depth passes' vertex lists: the identity class a captured triangle gets in the newer and the
// older frame, the depth scale and the moving-object test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"
#include "tests/gpu/opengl/framegen/rp_test_frames.h"

namespace rp_geometry_test {

using namespace rp_test;

constexpr float kSmallX[3] = {2, 8, 2}, kSmallY[3] = {2, 2, 8};
constexpr float kLargeX[3] = {0, 120, 0}, kLargeY[3] = {0, 0, 20};
constexpr uint32_t kSmallViewHash = 0x99;

struct Triangle {
    int cls, view;
    float inverse, x0, y0;
};

// The triangles of a list (first vertex of each).
std::vector<Triangle> triangles(const RpVertexList& list) {
    std::vector<Triangle> out;
    for (size_t i = 0; i + 15 <= list.count; i += 15)
        out.push_back({int(list.v[i + 3]), int(list.v[i + 4]), list.v[i + 2], list.v[i], list.v[i + 1]});
    return out;
}

// A fit with the usable view 0 over the whole area and a small usable view 1, neither moving.
FgCamFit two_views() {
    FgCamFit fit = fit_translation(0.0f);
    fit.view_count = 2;
    FgCamView& v = fit.views[1];
    v.area_hash = kSmallViewHash;
    v.ok = 1;
    v.area[0] = v.area[1] = 0.0f;
    v.area[2] = v.area[3] = 3.0f;
    v.q[0] = 1.0;
    return fit;
}

FgPlaceState object(const FgPrim& p, int v, float dx = 0.0f) {
    return FgPlaceState{kFgPlaceObject, 0, 1, p.source[3 * v] + dx, p.source[3 * v + 1], p.source[3 * v + 2]};
}

struct ClassCase {
    const char* name;
    int cls, view;
    float inverse;
};

// Builds the newer frame of each case: the case's triangle, after a camera triangle that gives view 0
// its projection unless the case is about a view without one. Returns the case triangle's index.
int newer_case(const std::string& name, Capture* c, uint8_t* hud) {
    const bool anchor = name != "no camera vertex: projection not valid";
    if (anchor) c->triangle(prim(kSmallX, kSmallY, 100.0f, 100.0f, 16.0f, 12.0f, 40), camera());
    FgPrim p = prim(kSmallX, kSmallY, 100.0f, 100.0f, 16.0f, 12.0f, 10);
    if (name == "camera vertices of a usable view") {
        c->triangle(p, camera());
    } else if (name == "no camera vertex: projection not valid") {
        p = prim(kLargeX, kLargeY, 100.0f, 100.0f, 16.0f, 12.0f, 10);
        c->triangle(p, object(p, 0), object(p, 1), object(p, 2));
    } else if (name == "depth-set depths of the matching view") {
        p = prim(kSmallX, kSmallY, 100.0f, 100.0f, 16.0f, 12.0f, 0);
        p.z[0] = p.z[1] = p.z[2] = 50.0f;
        c->triangle(p, unchanged());
    } else if (name == "depth-set depth below 1") {
        p = prim(kSmallX, kSmallY, 100.0f, 100.0f, 16.0f, 12.0f, 0);
        p.z[0] = p.z[1] = 50.0f;
        c->triangle(p, unchanged());
    } else if (name == "large unplaced of a known view") {
        c->triangle(prim(kLargeX, kLargeY, 100.0f, 100.0f, 16.0f, 12.0f, 10), FgPlaceState{kFgPlaceUnchanged, 0, 0, 0, 0, 0});
    } else if (name == "small unplaced") {
        c->triangle(p, unchanged());
    } else if (name == "sourced in a small view") {
        c->triangle(p, camera(1));
    } else if (name == "moving HUD element") {
        c->triangle(prim(kSmallX, kSmallY, 100.0f, 100.0f, 16.0f, 12.0f, 0), unchanged());
        hud[c->prims.size() - 1] = 1;
    } else if (name == "moving object") {
        c->triangle(p, object(p, 0, 30.0f), object(p, 1), object(p, 2));
    } else if (name == "still object") {
        c->triangle(p, object(p, 0), object(p, 1), object(p, 2));
    }
    return int(c->prims.size()) - 1;
}

TEST(RpGeometry, NewerTriangleClasses) {
    const ClassCase cases[] = {
        {"camera vertices of a usable view", kRpPlaced, 0, 0.01f},
        {"no camera vertex: projection not valid", kRpUnplaced, 0, 0.0f},
        {"depth-set depths of the matching view", kRpPlaced, 0, 0.02f},
        {"depth-set depth below 1", kRpFlat, 0, 0.0f},
        {"large unplaced of a known view", kRpFar, 0, 1e-6f},
        {"small unplaced", kRpUnplaced, 0, 0.0f},
        {"sourced in a small view", kRpFlat, 0, 0.0f},
        {"moving HUD element", kRpHud, 0, 0.0f},
        {"moving object", kRpUnplaced, 0, 0.0f},
        {"still object", kRpPlaced, 0, 0.01f},
    };
    for (const ClassCase& k : cases) {
        SCOPED_TRACE(k.name);
        Capture c;
        uint8_t hud[4] = {};
        const int index = newer_case(k.name, &c, hud);
        const FgCamFit fit = two_views();
        RpFrames f{c.slot(32, 24), nullptr, 0, -1, 1, &fit, c.place.data(), nullptr, nullptr};
        RpViews views;
        rp_views(f.newer, &fit, f.place, &views);
        RpVertexList list{};
        ASSERT_EQ(rp_newer_vertices(&f, &views, hud, 1.0f, 0.0f, &list), 1);
        const std::vector<Triangle> t = triangles(list);
        ASSERT_GT(t.size(), size_t(index));
        EXPECT_EQ(t[index].cls, k.cls);
        EXPECT_EQ(t[index].view, k.view);
        EXPECT_NEAR(t[index].inverse, k.inverse, 1e-7f);
        rp_vertices_free(&list);
    }
}

TEST(RpGeometry, RectanglesAreFlatQuadsShiftedAndDoubledAndSmallOnesComeAgainOnTop) {
    Capture c;
    c.rectangle(4, 2, 8, 6);
    c.rectangle(0, 0, 200, 20);  // wider than an overlay: not drawn again
    const FgCamFit fit = fit_translation(0.0f);
    FgCaptureSlot slot = *c.slot(32, 24);
    RpFrames f{&slot, nullptr, 0, -1, 1, &fit, c.place.data(), nullptr, nullptr};
    RpViews views;
    rp_views(f.newer, &fit, f.place, &views);
    RpVertexList list{};
    ASSERT_EQ(rp_newer_vertices(&f, &views, nullptr, 1.0f, 3.0f, &list), 1);
    const std::vector<Triangle> t = triangles(list);
    ASSERT_EQ(t.size(), 6u);
    for (const Triangle& x : t) EXPECT_EQ(x.cls, kRpFlat);
    EXPECT_FLOAT_EQ(t[0].x0, 2.0f * (4 + 3));
    EXPECT_FLOAT_EQ(t[0].y0, 4.0f);
    EXPECT_FLOAT_EQ(t[4].x0, t[0].x0);  // the small one again
    EXPECT_FLOAT_EQ(list.v[15], 2.0f * (4 + 3 + 8));  // second triangle's first corner: (x1, y0)
    rp_vertices_free(&list);
}

TEST(RpGeometry, OlderTrianglesTakeTheirViewFromTheNewerPlacementOfTheirKeys) {
    Capture newer;
    const FgPrim placed = prim(kSmallX, kSmallY, 100.0f, 100.0f, 16.0f, 12.0f, 10);
    const FgPrim moving = prim(kSmallX, kSmallY, 100.0f, 100.0f, 16.0f, 12.0f, 20);
    newer.triangle(placed, camera());
    newer.triangle(moving, object(moving, 0, 30.0f), object(moving, 1), object(moving, 2));
    Capture older;
    older.triangle(prim(kSmallX, kSmallY, 80.0f, 100.0f, 16.0f, 12.0f, 10), unchanged());  // keys of the placed one
    older.triangle(prim(kSmallX, kSmallY, 80.0f, 100.0f, 16.0f, 12.0f, 20), unchanged());  // keys of the object
    FgPrim depths = prim(kSmallX, kSmallY, 80.0f, 100.0f, 16.0f, 12.0f, 0);
    depths.z[0] = depths.z[1] = depths.z[2] = 40.0f;
    older.triangle(depths, unchanged());
    older.triangle(prim(kSmallX, kSmallY, 80.0f, 100.0f, 16.0f, 12.0f, 90, 0x777), unchanged());  // unknown keys
    const FgCamFit fit = fit_translation(0.0f);
    FgCaptureSlot n = *newer.slot(32, 24);
    FgCaptureSlot o = *older.slot(32, 24);
    RpFrames f{&n, &o, 0, 1, 1, &fit, newer.place.data(), nullptr, nullptr};
    RpViews views;
    rp_views(&n, &fit, f.place, &views);
    RpVertexList list{};
    ASSERT_EQ(rp_older_vertices(&f, &views, 0.0f, &list), 1);
    const std::vector<Triangle> t = triangles(list);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].cls, kRpPlaced);
    EXPECT_FLOAT_EQ(t[0].inverse, 1.0f / 80.0f);
    EXPECT_EQ(t[1].cls, kRpUnplaced);
    EXPECT_EQ(t[2].cls, kRpPlaced);
    EXPECT_FLOAT_EQ(t[2].inverse, 1.0f / 40.0f);  // too few sourced vertices: depth scale 1
    EXPECT_EQ(t[3].cls, kRpFlat);
    rp_vertices_free(&list);
}

TEST(RpGeometry, DepthScaleIsTheMedianRatioFromSixteenSourcedVertices) {
    struct Case {
        int vertices;
        float expected;
    };
    for (const Case& k : {Case{15, 1.0f}, Case{16, 9.0f}, Case{18, 10.0f}}) {
        SCOPED_TRACE(k.vertices);
        Capture c;
        for (int i = 0; i < (k.vertices + 2) / 3; ++i) {
            FgPrim p = prim(kSmallX, kSmallY, 1.0f, 100.0f, 16.0f, 12.0f, uint32_t(100 + 3 * i));
            for (int v = 0; v < 3; ++v) {
                const int n = 3 * i + v;  // ratios 1, 2, 3, ... in a shuffled order
                p.source[3 * v + 2] = float(((n * 7) % k.vertices + 1) * 10);
                p.z[v] = n < k.vertices ? 10.0f : 0.5f;  // the surplus vertices have no depth
            }
            c.triangle(p, unchanged());
        }
        EXPECT_FLOAT_EQ(rp_pz_scale(c.slot(32, 24)), k.expected);
    }
}

TEST(RpGeometry, MovingObjectTestComparesWithTheOlderPositionUnderTheFittedCamera) {
    const FgPrim p = prim(kSmallX, kSmallY, 100.0f, 100.0f, 16.0f, 12.0f, 10);
    const FgCamFit fit = fit_translation(5.0f);  // older = newer - (5, 0, 0)
    const auto moved = [&](float dx, int v) {
        return FgPlaceState{kFgPlaceObject, 0, 1, p.source[3 * v] - 5.0f + dx, p.source[3 * v + 1],
                            p.source[3 * v + 2]};
    };
    struct Case {
        const char* name;
        FgPlaceState s0;
        int expected;
    };
    const Case cases[] = {
        {"where the camera puts it", moved(0.0f, 0), 0},
        {"just within 0.04 (z + 1)", moved(4.0f, 0), 0},
        {"beyond it", moved(4.1f, 0), 1},
        {"a camera vertex", camera(), 0},
        {"no view", FgPlaceState{kFgPlaceObject, -1, 1, 0, 0, 0}, 0},
        {"a view outside the fit", FgPlaceState{kFgPlaceObject, 2, 1, 0, 0, 0}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Capture c;
        c.triangle(p, k.s0, moved(0.0f, 1), moved(0.0f, 2));
        EXPECT_EQ(rp_is_car(&c.slot(32, 24)->prims, 0, &fit, c.place.data()), k.expected);
    }
}

TEST(RpGeometry, ProjectionIsTheMeanOverCameraVerticesOfEachView) {
    Capture c;
    c.triangle(prim(kSmallX, kSmallY, 100.0f, 100.0f, 16.0f, 12.0f, 10), camera());
    c.triangle(prim(kSmallX, kSmallY, 50.0f, 200.0f, 20.0f, 10.0f, 20), camera());
    c.triangle(prim(kSmallX, kSmallY, 0.5f, 100.0f, 99.0f, 99.0f, 30), camera());  // too near: no sample
    const FgCamFit fit = two_views();
    RpViews v;
    rp_views(c.slot(32, 24), &fit, c.place.data(), &v);
    EXPECT_NEAR(v.proj[0][0], 18.0f, 1e-4f);
    EXPECT_NEAR(v.proj[0][1], 11.0f, 1e-4f);
    EXPECT_NEAR(v.proj[0][2], 150.0f, 1e-4f);
    EXPECT_EQ(v.proj[0][3], 1.0f);
    const float none[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.proj[1][i], none[i]);
    EXPECT_EQ(v.small[0], 0);
    EXPECT_EQ(v.small[1], 1);
}

}  // namespace rp_geometry_test
