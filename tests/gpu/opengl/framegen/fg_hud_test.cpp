// HUD interpolation between two captures and the in-between view transforms of a fitted camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_hud.h"

namespace fg_hud_test {

namespace {

// An unsourced element: a triangle at (x, y) of size w x h with an appearance and a draw area.
FgPrim element(float x, float y, uint32_t look, float w = 16.0f, float h = 16.0f, uint32_t area = 1) {
    FgPrim p{};
    p.key_hash = look;
    p.area_hash = area;
    p.x[0] = x, p.x[1] = x + w, p.x[2] = x;
    p.y[0] = y, p.y[1] = y, p.y[2] = y + h;
    return p;
}

struct Lists {
    std::vector<FgPrim> ref, other;
    FgPrimList r{}, o{};
    std::vector<float> x, y;
    Lists(std::vector<FgPrim> a, std::vector<FgPrim> b) : ref(std::move(a)), other(std::move(b)) {
        r = {ref.data(), uint32_t(ref.size()), uint32_t(ref.size())};
        o = {other.data(), uint32_t(other.size()), uint32_t(other.size())};
        for (const FgPrim& p : ref)
            for (int v = 0; v < 3; ++v) x.push_back(p.x[v]), y.push_back(p.y[v]);
    }
};

TEST(FgHud, LerpSlidesSmallMovesOnly) {
    const struct {
        const char* name;
        float dx, dy;
        float a;
        float expect_dx;  // of vertex 0
    } cases[] = {
        {"still", 0, 0, 0.25f, 0},
        {"10 pixels", 10, 0, 0.25f, 2.5f},
        {"10 pixels down", 0, -10, 0.5f, 0},
        {"24 pixels", 24, 0, 0.5f, 12},
        {"25 pixels", 25, 0, 0.5f, 0},
        {"25 pixels in y", 4, 25, 0.5f, 0},
        {"a = 0", 10, 0, 0.0f, 0},
        {"a = 1", 10, 0, 1.0f, 0},
    };
    for (const auto& c : cases) {
        Lists l({element(100, 100, 7)}, {element(100 + c.dx, 100 + c.dy, 7)});
        fg_hud_lerp(&l.r, &l.o, l.x.data(), l.y.data(), c.a, 24.0f);
        EXPECT_FLOAT_EQ(l.x[0] - 100.0f, c.expect_dx) << c.name;
        EXPECT_FLOAT_EQ(l.x[1] - 116.0f, c.expect_dx) << c.name;
    }
    // Different appearance, different draw area, sourced primitives and a missing list: no match.
    FgPrim sourced = element(110, 100, 7);
    sourced.key[0] = 5;
    for (const FgPrim& o : {element(110, 100, 8), element(110, 100, 7, 16, 16, 2), sourced}) {
        Lists l({element(100, 100, 7)}, {o});
        fg_hud_lerp(&l.r, &l.o, l.x.data(), l.y.data(), 0.5f, 24.0f);
        EXPECT_EQ(l.x[0], 100.0f);
    }
    Lists l({element(100, 100, 7)}, {});
    fg_hud_lerp(&l.r, nullptr, l.x.data(), l.y.data(), 0.5f, 24.0f);
    EXPECT_EQ(l.x[0], 100.0f);
}

TEST(FgHud, IdenticalElementsPairInOrderAndTheCursorGivesUpAfterEightProbes) {
    // Two identical elements: first with first, second with second.
    Lists twins({element(10, 10, 3), element(50, 10, 3)}, {element(14, 10, 3), element(58, 10, 3)});
    fg_hud_lerp(&twins.r, &twins.o, twins.x.data(), twins.y.data(), 0.5f, 24.0f);
    EXPECT_FLOAT_EQ(twins.x[0], 12.0f);
    EXPECT_FLOAT_EQ(twins.x[3], 54.0f);

    // The match lies behind eight other unsourced elements: not found; behind seven: found.
    for (int others : {7, 8}) {
        std::vector<FgPrim> other;
        for (int i = 0; i < others; ++i) other.push_back(element(0, 0, 100u + uint32_t(i)));
        other.push_back(element(104, 100, 7));
        Lists l({element(100, 100, 7)}, other);
        fg_hud_lerp(&l.r, &l.o, l.x.data(), l.y.data(), 0.5f, 24.0f);
        EXPECT_FLOAT_EQ(l.x[0], others == 7 ? 102.0f : 100.0f) << others;
    }
    // A disappeared element leaves the cursor where it was: the next one still pairs.
    Lists gone({element(0, 0, 1), element(100, 100, 7)}, {element(104, 100, 7)});
    fg_hud_lerp(&gone.r, &gone.o, gone.x.data(), gone.y.data(), 0.5f, 24.0f);
    EXPECT_FLOAT_EQ(gone.x[3], 102.0f);
}

TEST(FgHud, MatchFlagsSmallMovedElements) {
    const struct {
        const char* name;
        float w, h, dx;
        uint8_t flag;
    } cases[] = {
        {"small, moved", 16, 16, 6, 1},
        {"48 wide, moved", 48, 10, 6, 1},
        {"49 wide, moved", 49, 10, 6, 0},
        {"49 high, moved", 10, 49, 6, 0},
        {"small, still", 16, 16, 0, 0},
        {"small, moved too far", 16, 16, 30, 0},
    };
    for (const auto& c : cases) {
        Lists l({element(100, 100, 7, c.w, c.h)}, {element(100 + c.dx, 100, 7, c.w, c.h)});
        uint8_t flag = 9;
        fg_hud_match(&l.r, &l.o, &flag, 24.0f);
        EXPECT_EQ(flag, c.flag) << c.name;
        fg_hud_match(&l.r, nullptr, &flag, 24.0f);
        EXPECT_EQ(flag, 0) << c.name;
    }
}

FgCamFit fit_of(double angle, const double t[3]) {
    FgCamFit fit{};
    fit.ok = 1;
    fit.view_count = 1;
    // A turn about y.
    fit.views[0].q[0] = std::cos(angle / 2);
    fit.views[0].q[2] = std::sin(angle / 2);
    for (int i = 0; i < 3; ++i) fit.views[0].t[i] = t[i];
    return fit;
}

TEST(FgHud, ViewAffineMapsReferenceAndOtherPointsToTheInBetweenView) {
    float m[9], b[3];
    const double zero[3] = {0, 0, 0}, t[3] = {10, -4, 30};
    FgCamFit identity = fit_of(0.0, zero);
    for (float f : {0.0f, 0.3f, 1.0f}) {
        ASSERT_EQ(fg_view_affine(&identity, 0, m, b, f), 1);
        for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(m[i], i % 4 == 0 ? 1.0f : 0.0f) << f;
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(b[i], 0.0f) << f;
    }
    FgCamFit fit = fit_of(0.2, t);
    ASSERT_EQ(fg_view_affine(&fit, 0, m, b, 1.0f), 1);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], i % 4 == 0 ? 1.0 : 0.0, 1e-6);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], 0.0, 1e-4);
    // f = 0: R^T and -R^T t.
    double r[9];
    fg_quat_matrix(fit.views[0].q, r);
    ASSERT_EQ(fg_view_affine(&fit, 0, m, b, 0.0f), 1);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m[3 * i + j], r[3 * j + i], 1e-6);
        EXPECT_NEAR(b[i], -(r[i] * t[0] + r[3 + i] * t[1] + r[6 + i] * t[2]), 1e-4);
    }
    // In between, both maps agree on a point seen from either frame: o = R^T (p - t).
    const double p[3] = {40, 25, 900};
    double o[3];
    for (int i = 0; i < 3; ++i) o[i] = r[i] * (p[0] - t[0]) + r[3 + i] * (p[1] - t[1]) + r[6 + i] * (p[2] - t[2]);
    float mo[9], bo[3];
    ASSERT_EQ(fg_view_affine(&fit, 0, m, b, 0.4f), 1);
    ASSERT_EQ(fg_view_affine_older(&fit, 0, mo, bo, 0.4f), 1);
    for (int i = 0; i < 3; ++i) {
        const double from_ref = m[3 * i] * p[0] + m[3 * i + 1] * p[1] + m[3 * i + 2] * p[2] + b[i];
        const double from_other = mo[3 * i] * o[0] + mo[3 * i + 1] * o[1] + mo[3 * i + 2] * o[2] + bo[i];
        EXPECT_NEAR(from_ref, from_other, 1e-3) << i;
        EXPECT_NEAR(bo[i], 0.4 * t[i], 1e-5);
    }
    EXPECT_EQ(fg_view_affine(&fit, -1, m, b, 0.5f), 0);
    EXPECT_EQ(fg_view_affine(&fit, 1, m, b, 0.5f), 0);
    EXPECT_EQ(fg_view_affine_older(&fit, 1, m, b, 0.5f), 0);
}

}  // namespace

}  // namespace fg_hud_test
