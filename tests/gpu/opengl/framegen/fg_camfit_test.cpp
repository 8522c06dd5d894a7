// Camera fit and vertex placement on synthetic point clouds with a known camera motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_capture.h"

namespace fg_camfit_test {

namespace {

constexpr double kH = 256.0;  // projection-plane distance

struct Vec {
    double x, y, z;
};

// A rotation by `angle` about a unit axis, as a matrix row by row.
struct Rot {
    double m[9];
    Rot(Vec axis, double angle) {
        const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
        const double x = axis.x, y = axis.y, z = axis.z;
        const double r[9] = {c + x * x * k,     x * y * k - z * s, x * z * k + y * s, y * x * k + z * s, c + y * y * k,
                             y * z * k - x * s, z * x * k - y * s, z * y * k + x * s, c + z * z * k};
        for (int i = 0; i < 9; ++i) m[i] = r[i];
    }
    Vec apply(Vec p) const {
        return {m[0] * p.x + m[1] * p.y + m[2] * p.z, m[3] * p.x + m[4] * p.y + m[5] * p.z,
                m[6] * p.x + m[7] * p.y + m[8] * p.z};
    }
    Vec apply_t(Vec p) const {
        return {m[0] * p.x + m[3] * p.y + m[6] * p.z, m[1] * p.x + m[4] * p.y + m[7] * p.z,
                m[2] * p.x + m[5] * p.y + m[8] * p.z};
    }
};

Vec unit(Vec v) {
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

// A primitive list built from triangles of view-space vertices.
struct Frame {
    std::vector<FgPrim> prims;
    FgPrimList list{};

    void add(const Vec v[3], const uint32_t key[3], int32_t area_x1 = 0, int32_t area_x2 = 319) {
        FgPrim p{};
        p.log_index = int32_t(prims.size());
        const uint32_t area[4] = {uint32_t(area_x1), 0, uint32_t(area_x2), 239};
        p.area_hash = fg_hash(2166136261u, area, 4);
        p.key_hash = fg_hash(0x1234u, area, 4);
        p.area[0] = float(area_x1), p.area[1] = 0, p.area[2] = float(area_x2), p.area[3] = 239;
        for (int i = 0; i < 3; ++i) {
            p.key[i] = key[i];
            p.x[i] = float(kH * v[i].x / v[i].z + 160.0);
            p.y[i] = float(kH * v[i].y / v[i].z + 120.0);
            p.source[3 * i] = float(v[i].x);
            p.source[3 * i + 1] = float(v[i].y);
            p.source[3 * i + 2] = float(v[i].z);
            p.source[9 + i] = float(kH);
            p.z[i] = float(v[i].z);
        }
        prims.push_back(p);
    }
    const FgPrimList* get() {
        list.items = prims.data();
        list.count = uint32_t(prims.size());
        list.capacity = list.count;
        return &list;
    }
};

uint32_t lcg(uint32_t& s) {
    s = s * 1103515245u + 12345u;
    return s >> 8;
}

// A cloud of triangles in front of the camera (reference frame) and the same triangles seen from the
// other frame: other = R^T (ref - t), so that the fit's model R o + t gives the reference back.
// Every `outlier_every`-th vertex moves on its own in the other frame.
struct Scene {
    Frame ref, other;
    Scene(const Rot& r, Vec t, int triangles, int outlier_every = 0, uint32_t seed = 7) {
        uint32_t s = seed;
        uint32_t key = 1;
        for (int n = 0; n < triangles; ++n) {
            Vec v[3], o[3];
            uint32_t keys[3];
            const double z = 600.0 + double(lcg(s) % 1400);
            const double cx = double(int(lcg(s) % 600) - 300) * z / 600.0, cy = double(int(lcg(s) % 400) - 200) * z / 600.0;
            for (int i = 0; i < 3; ++i) {
                v[i] = {cx + double(lcg(s) % 80), cy + double(lcg(s) % 80), z + double(lcg(s) % 60)};
                o[i] = r.apply_t({v[i].x - t.x, v[i].y - t.y, v[i].z - t.z});
                keys[i] = key;
                if (outlier_every > 0 && key % uint32_t(outlier_every) == 0) o[i].x += 40.0, o[i].y -= 30.0;
                ++key;
            }
            ref.add(v, keys);
            other.add(o, keys);
        }
    }
};

struct Fitted {
    FgCamFit fit{};
    std::vector<FgPlaceState> place;
    int ok = 0;
};

Fitted run_fit(Scene& s, const FgCamParams* params = nullptr) {
    FgCamParams prm;
    fg_cam_defaults(&prm);
    if (params) prm = *params;
    Fitted f;
    f.place.resize(3 * s.ref.prims.size());
    f.ok = fg_cam_fit(s.other.get(), s.ref.get(), &prm, &f.fit, f.place.data());
    return f;
}

double angle_of(const FgCamView& v) { return 2.0 * std::acos(std::fmin(std::fabs(v.q[0]), 1.0)); }

TEST(FgCamFit, RecoversAKnownMotionDespiteOutliers) {
    const struct {
        const char* name;
        Vec axis;
        double angle;
        Vec t;
        int outlier_every;
    } cases[] = {
        {"turn about y with a step", {0, 1, 0}, 0.1, {12, -5, 30}, 0},
        {"tilted axis, one vertex in five its own way", {0.3, 1, 0.2}, 0.2, {-20, 8, -40}, 5},
        {"roll, one in three", {0, 0, 1}, 0.05, {3, 3, 3}, 3},
    };
    for (const auto& c : cases) {
        const Rot r(unit(c.axis), c.angle);
        Scene s(r, c.t, 60, c.outlier_every);
        const Fitted f = run_fit(s);
        ASSERT_EQ(f.ok, 1) << c.name << ": " << (f.fit.reason ? f.fit.reason : "");
        ASSERT_EQ(f.fit.view_count, 1u);
        const FgCamView& v = f.fit.views[0];
        EXPECT_NEAR(angle_of(v), c.angle, 1e-4) << c.name;
        const Vec axis = unit(c.axis);
        const double s_half = std::sin(c.angle / 2);
        EXPECT_NEAR(v.q[1], axis.x * s_half, 1e-4) << c.name;
        EXPECT_NEAR(v.q[2], axis.y * s_half, 1e-4) << c.name;
        EXPECT_NEAR(v.q[3], axis.z * s_half, 1e-4) << c.name;
        EXPECT_NEAR(v.t[0], c.t.x, 0.05) << c.name;
        EXPECT_NEAR(v.t[1], c.t.y, 0.05) << c.name;
        EXPECT_NEAR(v.t[2], c.t.z, 0.05) << c.name;
        const uint32_t outliers = c.outlier_every ? 180u / uint32_t(c.outlier_every) : 0u;
        EXPECT_EQ(v.pairs, 180u) << c.name;
        EXPECT_EQ(v.inliers, 180u - outliers) << c.name;
        // The outliers move on their own: object vertices, and every vertex was found among the pairs.
        EXPECT_EQ(f.fit.place_object + f.fit.place_neighbour, outliers) << c.name;
        EXPECT_EQ(f.fit.place_unchanged, 0u) << c.name;
    }
}

TEST(FgCamFit, ChecksRotationAndTranslationLimits) {
    const struct {
        const char* name;
        double angle;
        Vec t;
        const char* reason;  // null: ok
    } cases[] = {
        {"0.345 rad", 0.345, {0, 0, 0}, nullptr},
        {"0.36 rad", 0.36, {0, 0, 0}, "camera turned too far"},
        {"pure translation", 0.0, {30, -20, 100}, nullptr},
        {"translation above half the median depth", 0.0, {0, 0, 900}, "camera moved too far"},
    };
    for (const auto& c : cases) {
        Scene s(Rot({0, 1, 0}, c.angle), c.t, 40);
        const Fitted f = run_fit(s);
        EXPECT_EQ(f.ok, c.reason ? 0 : 1) << c.name;
        EXPECT_STREQ(f.fit.reason, c.reason) << c.name;
        EXPECT_STREQ(f.fit.views[0].reason, c.reason) << c.name;
        if (c.reason) {
            EXPECT_EQ(f.fit.place_unchanged + f.fit.place_camera, 0u) << "a failed fit counts nothing";
            for (const FgPlaceState& p : f.place) EXPECT_EQ(p.state, kFgPlaceUnchanged) << c.name;
        }
        if (c.angle == 0.0 && !c.reason) {
            EXPECT_EQ(f.fit.views[0].q[0], 1.0) << c.name;
            EXPECT_EQ(angle_of(f.fit.views[0]), 0.0) << c.name;
        }
    }
}

TEST(FgCamFit, PairsOnlyUnambiguousKeys) {
    // One reference vertex whose key occurs twice in the other frame, at distances 1.0 and 1.9 or 2.0.
    const struct {
        double second;
        uint32_t pairs;
    } cases[] = {{1.9, 59}, {2.0, 60}};
    for (const auto& c : cases) {
        Scene s(Rot({0, 1, 0}, 0.0), {0, 0, 0}, 20);
        FgPrim& first = s.other.prims[0];
        first.source[0] += 1.0f;  // vertex 0 (key 1) one unit away from its reference position
        FgPrim twin = first;
        twin.source[0] = s.ref.prims[0].source[0] + float(c.second);
        twin.key[1] = twin.key[2] = 0;
        s.other.prims.push_back(twin);
        const Fitted f = run_fit(s);
        EXPECT_EQ(f.fit.views[0].pairs, c.pairs) << c.second;
    }
}

TEST(FgCamFit, ViewsFailAloneOnlyWhenSmall) {
    // No sourced primitive at all.
    {
        Scene s(Rot({0, 1, 0}, 0.0), {0, 0, 0}, 4);
        for (FgPrim& p : s.ref.prims) p.key[0] = p.key[1] = p.key[2] = 0;
        EXPECT_EQ(run_fit(s).ok, 0);
        EXPECT_STREQ(run_fit(s).fit.reason, "no projections");
    }
    // Five views.
    {
        Scene s(Rot({0, 1, 0}, 0.0), {0, 0, 0}, 5);
        for (int i = 0; i < 5; ++i) s.ref.prims[size_t(i)].area_hash = 100u + uint32_t(i);
        EXPECT_STREQ(run_fit(s).fit.reason, "too many views");
    }
    // A big view and a small one (10 primitives) with no counterpart in the other frame: the small
    // one fails "few pairs" alone and its vertices stay unchanged; at 24 primitives it fails the fit.
    for (int small : {10, 24}) {
        Scene s(Rot({0, 1, 0}, 0.05), {5, 0, 10}, 40);
        Scene extra(Rot({0, 1, 0}, 0.0), {0, 0, 0}, small, 0, 99);
        for (FgPrim p : extra.ref.prims) {
            p.area_hash = 777u;
            for (uint32_t& k : p.key) k += 100000u;
            s.ref.prims.push_back(p);
        }
        const Fitted f = run_fit(s);
        ASSERT_EQ(f.fit.view_count, 2u);
        EXPECT_STREQ(f.fit.views[1].reason, "few pairs");
        EXPECT_EQ(f.ok, small < 24 ? 1 : 0) << small;
        if (small < 24) {
            EXPECT_EQ(f.fit.place_unchanged, 3u * uint32_t(small));
            EXPECT_EQ(f.fit.place_camera, 120u);
        } else {
            EXPECT_STREQ(f.fit.reason, "few pairs");
        }
        // With the partial-fit flag the big view carries the fit.
        FgCamParams prm;
        fg_cam_defaults(&prm);
        prm.partial = 1;
        EXPECT_EQ(run_fit(s, &prm).ok, 1) << small;
    }
}

TEST(FgCamFit, PlacementAtHalfwayMatchesTheExactInBetweenCamera) {
    const Vec axis = unit({0.2, 1, 0.1});
    const double angle = 0.12;
    const Vec t{14, -6, 25};
    const Rot r(axis, angle);
    Scene s(r, t, 40, 4);
    Fitted f = run_fit(s);
    ASSERT_EQ(f.ok, 1);
    std::vector<float> x(3 * s.ref.prims.size()), y(x.size());

    // The camera halfway: half the angle about the same axis and half the translation, applied to the
    // other frame's position of each reference vertex.
    const Rot half(axis, angle / 2);
    int checked = 0;
    fg_cam_place(s.ref.get(), &f.fit, f.place.data(), x.data(), y.data(), nullptr, 0.5f);
    for (size_t i = 0; i < s.ref.prims.size(); ++i)
        for (int v = 0; v < 3; ++v) {
            const FgPrim& p = s.ref.prims[i];
            const Vec ref{p.source[3 * v], p.source[3 * v + 1], p.source[3 * v + 2]};
            Vec m;
            if (f.place[3 * i + size_t(v)].state == kFgPlaceCamera) {
                const Vec o = r.apply_t({ref.x - t.x, ref.y - t.y, ref.z - t.z});
                const Vec ro = half.apply(o);
                m = {ro.x + t.x / 2, ro.y + t.y / 2, ro.z + t.z / 2};
                ++checked;
            } else if (f.place[3 * i + size_t(v)].state == kFgPlaceObject) {
                const FgPrim& op = s.other.prims[i];
                const Vec o{op.source[3 * v], op.source[3 * v + 1], op.source[3 * v + 2]};
                m = {(o.x + ref.x) / 2, (o.y + ref.y) / 2, (o.z + ref.z) / 2};
            } else {
                continue;
            }
            // Welding averages vertices at one position; each cloud vertex stands alone.
            EXPECT_NEAR(x[3 * i + size_t(v)], p.x[v] + kH * m.x / m.z - kH * ref.x / ref.z, 2e-3) << i << " " << v;
            EXPECT_NEAR(y[3 * i + size_t(v)], p.y[v] + kH * m.y / m.z - kH * ref.y / ref.z, 2e-3) << i << " " << v;
        }
    EXPECT_GT(checked, 60);
    EXPECT_EQ(f.fit.clamped, 0u);

    // At fraction 1 and above, or with a failed fit, every vertex stays where it was captured.
    for (float fraction : {1.0f, 1.5f}) {
        fg_cam_place(s.ref.get(), &f.fit, f.place.data(), x.data(), y.data(), nullptr, fraction);
        for (size_t i = 0; i < s.ref.prims.size(); ++i)
            for (int v = 0; v < 3; ++v) EXPECT_EQ(x[3 * i + size_t(v)], s.ref.prims[i].x[v]);
    }
    f.fit.ok = 0;
    fg_cam_place(s.ref.get(), &f.fit, f.place.data(), x.data(), y.data(), nullptr, 0.5f);
    for (size_t i = 0; i < s.ref.prims.size(); ++i)
        for (int v = 0; v < 3; ++v) EXPECT_EQ(y[3 * i + size_t(v)], s.ref.prims[i].y[v]);
}

TEST(FgCamFit, ADepthPassingTheCameraIsClampedAndCounted) {
    Scene s(Rot({0, 1, 0}, 0.0), {0, 0, -300}, 40);
    Fitted f = run_fit(s);
    ASSERT_EQ(f.ok, 1) << f.fit.reason;
    // A camera vertex at depth 2000 whose other-frame depth is 50 (p.z - t.z): at fraction 0 its
    // in-between depth 50 lies below max(2000 / 4, 16) and it is projected at 500.
    FgPrim& p = s.ref.prims[0];
    p.source[2] = 2000.0f;
    f.fit.views[0].t[2] = 1950.0;
    std::vector<float> x(3 * s.ref.prims.size()), y(x.size());
    fg_cam_place(s.ref.get(), &f.fit, f.place.data(), x.data(), y.data(), nullptr, 0.0f);
    EXPECT_GE(f.fit.clamped, 1u);
    // Projected at the limit 500: x = H X / 500 relative to the reference projection.
    const double expect_x = p.x[0] + kH * p.source[0] / 500.0 - kH * p.source[0] / 2000.0;
    EXPECT_NEAR(x[0], expect_x, 1e-2);
}

TEST(FgCamFit, NeighbourVerticesTakeTheMotionOfTheirEdgeOrPrimitive) {
    // A triangle with an unsourced vertex on the midpoint of a sourced triangle's edge (edge step),
    // and one whose only sourced vertex is a far cloud vertex with two unsourced vertices off every
    // edge (shared-position step: they take that vertex's motion).
    Scene s(Rot({0, 1, 0}, 0.04), {6, 0, 0}, 40);
    const FgPrim a = s.ref.prims[0], far = s.ref.prims[5];
    FgPrim b = a;
    b.key[0] = 0;
    b.x[0] = (a.x[1] + a.x[2]) / 2, b.y[0] = (a.y[1] + a.y[2]) / 2;
    s.ref.prims.push_back(b);
    FgPrim c = far;
    c.key[1] = c.key[2] = 0;
    c.x[1] = far.x[0] + 3.0f, c.y[1] = far.y[0] - 250.0f;
    c.x[2] = far.x[0] - 2.0f, c.y[2] = far.y[0] - 260.0f;
    s.ref.prims.push_back(c);
    Fitted f = run_fit(s);
    ASSERT_EQ(f.ok, 1);
    const size_t nb = 3 * (s.ref.prims.size() - 2), nc = nb + 3;
    ASSERT_EQ(f.place[nb].state, kFgPlaceNeighbour);
    ASSERT_EQ(f.place[nc + 1].state, kFgPlaceNeighbour);
    ASSERT_EQ(f.place[nc + 2].state, kFgPlaceNeighbour);
    std::vector<float> x(3 * s.ref.prims.size()), y(x.size());
    fg_cam_place(s.ref.get(), &f.fit, f.place.data(), x.data(), y.data(), nullptr, 0.5f);
    EXPECT_NEAR(x[nb] - b.x[0], ((x[1] - a.x[1]) + (x[2] - a.x[2])) / 2, 1e-3);
    EXPECT_NEAR(y[nb] - b.y[0], ((y[1] - a.y[1]) + (y[2] - a.y[2])) / 2, 1e-3);
    const float far_dx = x[15] - far.x[0];
    EXPECT_GT(std::fabs(far_dx), 0.1f);
    EXPECT_NEAR(x[nc + 1] - c.x[1], far_dx, 1e-4);
    EXPECT_NEAR(x[nc + 2] - c.x[2], far_dx, 1e-4);
    EXPECT_EQ(f.fit.guessed, 0u) << "one moving vertex never deviates from its own mean";
}

// A capture slot over a frame's primitives: a 320 x 240 display and one log entry per primitive (a
// textured triangle, op 11) mapped to it.
struct Slot {
    FgCaptureSlot slot{};
    std::vector<uint8_t> log;
    std::vector<uint32_t> offsets;
    std::vector<int32_t> map;
    Slot(Frame& f, int wide = 0) {
        for (size_t i = 0; i < f.prims.size(); ++i) {
            offsets.push_back(uint32_t(log.size()));
            const FgLogHeader h{11, 0};
            const auto* b = reinterpret_cast<const uint8_t*>(&h);
            log.insert(log.end(), b, b + sizeof h);
            map.push_back(int32_t(i));
        }
        slot.prims = *f.get();
        slot.log = log.data();
        slot.offsets = offsets.data();
        slot.entry_count = uint32_t(offsets.size());
        slot.index_map = map.data();
        slot.valid = 1;
        slot.wide = wide;
        slot.display_w = 320;
        slot.display_h = 240;
        slot.wide_margin = 53;
        slot.scale = 1;
    }
};

struct PairFit {
    FgCamFit fit{};
    int ok = 0, reference_older = -1;
};

PairFit fit_frames(Slot& older, Slot& newer, int method, int planned) {
    PairFit r;
    const size_t n = 3 * std::max(older.slot.prims.count, newer.slot.prims.count);
    std::vector<FgPlaceState> place(n);
    std::vector<float> x(n), y(n);
    r.ok = fg_fit_frames(&older.slot, &newer.slot, method, planned, &r.fit, place.data(), x.data(), y.data(),
                         &r.reference_older);
    return r;
}

TEST(FgFitFrames, TheReferenceIsTheOlderFrameWhenTheSceneCameCloser) {
    // Scene: reference frame = the older capture, other = the newer: q = R o + t, so t is the motion
    // from the newer view to the older one; t.z > 0: the scene lies deeper in the older frame.
    const struct {
        const char* name;
        double tz;
        int method;
        int reference_older;
    } cases[] = {
        {"closer, redraw", 40, 0, 1},
        {"farther, redraw", -40, 0, 0},
        {"closer, reprojection", 40, 1, 0},
    };
    for (const auto& c : cases) {
        Scene s(Rot({0, 1, 0}, 0.03), {5, 0, c.tz}, 40);
        Slot older(s.ref), newer(s.other);
        const PairFit r = fit_frames(older, newer, c.method, 3);
        EXPECT_EQ(r.ok, 1) << c.name << ": " << (r.fit.reason ? r.fit.reason : "");
        EXPECT_EQ(r.reference_older, c.reference_older) << c.name;
        EXPECT_EQ(r.fit.small_view, c.method) << c.name;
    }
}

TEST(FgFitFrames, AWideReferenceWidensViewsThatSpanTheDisplay) {
    Scene s(Rot({0, 1, 0}, 0.03), {5, 0, -40}, 40);
    for (int wide : {0, 1}) {
        Slot older(s.ref), newer(s.other, wide);
        const PairFit r = fit_frames(older, newer, 0, 1);
        ASSERT_EQ(r.ok, 1);
        ASSERT_EQ(r.reference_older, 0);
        EXPECT_EQ(r.fit.views[0].area[0], wide ? -53.0f : 0.0f);
        EXPECT_EQ(r.fit.views[0].area[2], wide ? 319.0f + 53.0f : 319.0f);
    }
}

TEST(FgFitFrames, ATrialPlacementThroughGeometryRejectsTheFrame) {
    // The newer frame (reference with reprojection) has triangles 60 deep; the camera came 100
    // closer since the older one, so at 1 / (n + 1) they lie behind the in-between camera.
    Scene s(Rot({0, 1, 0}, 0.0), {0, 0, 100}, 40);
    const uint32_t near_keys[3] = {90001, 90002, 90003};
    const Vec near_ref[3] = {{0, 0, 60}, {10, 0, 60}, {0, 10, 60}};
    Vec near_other[3];
    for (int i = 0; i < 3; ++i) near_other[i] = {near_ref[i].x, near_ref[i].y, near_ref[i].z - 100};
    s.ref.add(near_ref, near_keys);
    s.other.add(near_other, near_keys);
    Slot older(s.other), newer(s.ref);
    const PairFit r = fit_frames(older, newer, 1, 3);
    EXPECT_EQ(r.ok, 0);
    EXPECT_STREQ(r.fit.reason, "camera passes through geometry");
    EXPECT_EQ(r.fit.ok, 0);
}

TEST(FgFitFrames, UnplacedShareCountsLargeUnsourcedPrimitivesAfterTheFirstSourcedOne) {
    Scene s(Rot({0, 1, 0}, 0.0), {0, 0, 0}, 30);
    auto flat = [](float x, float y, float w, float h, float depth) {
        FgPrim p{};
        p.x[0] = x, p.x[1] = x + w, p.x[2] = x;
        p.y[0] = y, p.y[1] = y, p.y[2] = y + h;
        for (float& z : p.z) z = depth;
        return p;
    };
    // Before any sourced primitive: not counted (a background drawn first).
    s.ref.prims.insert(s.ref.prims.begin(), flat(0, 0, 300, 200, 0));
    const struct {
        const char* name;
        FgPrim prim;
        double area;
    } cases[] = {
        {"large flat triangle", flat(0, 0, 100, 80, 0), 4000},
        {"narrow strip", flat(0, 0, 20, 100, 0), 0},
        {"wide strip over 160", flat(0, 0, 200, 20, 0), 2000},
        {"with depths", flat(0, 0, 100, 80, 500), 0},
    };
    for (const auto& c : cases) {
        Frame f = s.ref;
        f.prims.push_back(c.prim);
        Slot slot(f);
        FgCamFit fit{};
        fit.view_count = 1;
        fit.views[0].area[2] = 320, fit.views[0].area[3] = 200;
        EXPECT_NEAR(fg_unplaced_fraction(&slot.slot, &fit), c.area / (320.0 * 200.0), 1e-9) << c.name;
    }
}

TEST(FgFitFrames, AReprojectedFrameIsSkippedWhenItsUnplacedShareExceedsTheLimit) {
    auto flat = [](float x, float y, float w, float h, float depth = 0.0f) {
        FgPrim p{};
        p.x[0] = x, p.x[1] = x + w, p.x[2] = x;
        p.y[0] = y, p.y[1] = y, p.y[2] = y + h;
        for (float& z : p.z) z = depth;
        return p;
    };
    FgPrim two_depths = flat(0, 0, 100, 80, 500);
    two_depths.z[2] = 0.5f;
    const FgPrim big = flat(0, 0, 100, 80);     // 4000 of the 64000 pixels of the view: 0.0625
    const FgPrim square = flat(0, 0, 40, 40);  // 800: 0.0125
    const struct {
        const char* name;
        std::vector<FgPrim> before, after;  // the unsourced triangles before and after the sourced ones
        const char* limit;                  // PSX_FG_MAX_UNPLACED; null = unset
        bool skipped;
    } cases[] = {
        {"nothing unplaced", {}, {}, nullptr, false},
        {"a large flat triangle", {}, {big}, nullptr, true},
        {"the same before the first sourced triangle", {big}, {}, nullptr, false},
        {"with three depths", {}, {flat(0, 0, 100, 80, 500)}, nullptr, false},
        {"with two depths", {}, {two_depths}, nullptr, true},
        {"a strip 23 high within 160 x 120", {}, {flat(0, 0, 160, 23)}, nullptr, false},
        {"the strip 161 wide", {}, {flat(0, 0, 161, 23)}, nullptr, true},
        {"a strip 121 high but 23 wide", {}, {flat(0, 0, 23, 121)}, nullptr, true},
        {"one square under the default", {}, {square}, nullptr, false},
        {"two squares over it", {}, {square, square}, nullptr, true},
        {"an empty value keeps the default", {}, {square, square}, "", true},
        {"a raised limit", {}, {big}, "0.1", false},
        {"a limit of 0", {}, {square}, "0", true},
    };
    for (const auto& c : cases) {
        Scene s(Rot({0, 1, 0}, 0.0), {0, 0, 0}, 30);
        s.ref.prims.insert(s.ref.prims.begin(), c.before.begin(), c.before.end());
        s.ref.prims.insert(s.ref.prims.end(), c.after.begin(), c.after.end());
        Slot slot(s.ref);
        FgCamFit fit{};
        fit.view_count = 2;
        fit.views[0].area[2] = 160, fit.views[0].area[3] = 100;
        fit.views[1].area[2] = 320, fit.views[1].area[3] = 200;  // the largest view
        const bool skipped = fg_unplaced_fraction(&slot.slot, &fit) > fg_max_unplaced_parse(c.limit);
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
    EXPECT_EQ(fg_max_unplaced_parse(nullptr), 0.02);
    EXPECT_EQ(fg_max_unplaced_parse("0.25"), 0.25);
    EXPECT_EQ(fg_max_unplaced(), fg_max_unplaced_parse(std::getenv("PSX_FG_MAX_UNPLACED")));
}

}  // namespace

}  // namespace fg_camfit_test
