// Frame generation's camera fit and trial placement for a captured frame of 2,000 triangles whose
// camera turned and moved a little: the work the render thread does once per planned real frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/timed_pass.h"
#include "gpu/opengl/framegen/fg_camfit.h"
#include "gpu/opengl/framegen/fg_capture.h"

namespace {

constexpr int kTriangles = 2000;
constexpr float kH = 256.0f;

struct Frames {
    std::vector<FgPrim> ref, other;
    FgPrimList ref_list{}, other_list{};
};

FgPrim prim(const double v[3][3], const uint32_t key[3]) {
    FgPrim p{};
    const uint32_t area[4] = {0, 0, 319, 239};
    p.area_hash = fg_hash(2166136261u, area, 4);
    p.area[2] = 319, p.area[3] = 239;
    for (int i = 0; i < 3; ++i) {
        p.key[i] = key[i];
        for (int k = 0; k < 3; ++k) p.source[3 * i + k] = float(v[i][k]);
        p.source[9 + i] = kH;
        p.x[i] = float(kH * v[i][0] / v[i][2] + 160.0);
        p.y[i] = float(kH * v[i][1] / v[i][2] + 120.0);
    }
    return p;
}

// A strip mesh of shared vertices (as a game's models share them), seen after a 0.02 rad turn about
// y and a step of (4, 0, 12): other = R^T (ref - t).
Frames make_frames() {
    Frames f;
    const double a = 0.02, c = std::cos(a), s = std::sin(a), t[3] = {4, 0, 12};
    uint32_t seed = 1;
    auto rnd = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    const int columns = 41;
    std::vector<std::array<double, 3>> grid;
    for (int row = 0; row * (columns - 1) * 2 < kTriangles + 2 * (columns - 1); ++row)
        for (int col = 0; col < columns; ++col)
            grid.push_back({(col - 20) * 30.0, (row - 13) * 20.0, 1200.0 + double(rnd() % 400)});
    for (int n = 0; n < kTriangles; ++n) {
        const int cell = n / 2, row = cell / (columns - 1), col = cell % (columns - 1);
        const int i0 = row * columns + col, i1 = i0 + 1, i2 = i0 + columns + (n & 1);
        const int idx[3] = {i0, (n & 1) ? i2 : i1, (n & 1) ? i1 + columns : i2};
        double rv[3][3], ov[3][3];
        uint32_t key[3];
        for (int k = 0; k < 3; ++k) {
            const auto& p = grid[size_t(idx[k])];
            for (int j = 0; j < 3; ++j) rv[k][j] = p[j];
            const double d[3] = {p[0] - t[0], p[1] - t[1], p[2] - t[2]};
            ov[k][0] = c * d[0] - s * d[2];
            ov[k][1] = d[1];
            ov[k][2] = s * d[0] + c * d[2];
            key[k] = uint32_t(idx[k]) * 2654435761u | 1u;
        }
        f.ref.push_back(prim(rv, key));
        f.other.push_back(prim(ov, key));
    }
    f.ref_list = {f.ref.data(), uint32_t(f.ref.size()), uint32_t(f.ref.size())};
    f.other_list = {f.other.data(), uint32_t(f.other.size()), uint32_t(f.other.size())};
    return f;
}

// The two frames, the default parameters and room for the fit and the placement.
struct Scene {
    Frames f = make_frames();
    FgCamParams params;
    FgCamFit fit{};
    std::vector<FgPlaceState> place = std::vector<FgPlaceState>(3 * f.ref.size());
    std::vector<float> x = std::vector<float>(place.size()), y = std::vector<float>(place.size());
    Scene() { fg_cam_defaults(&params); }
};

void BM_FgCamFitAndPlace(benchmark::State& state) {
    Scene sc;
    for (auto _ : state) {
        timed_pass([&] {
            fg_cam_fit(&sc.f.other_list, &sc.f.ref_list, &sc.params, &sc.fit, sc.place.data());
            fg_cam_place(&sc.f.ref_list, &sc.fit, sc.place.data(), sc.x.data(), sc.y.data(), nullptr, 0.5f);
            benchmark::DoNotOptimize(sc.x.data());
        });
    }
    if (!sc.fit.ok) state.SkipWithError("the fit failed");
    state.counters["fits/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FgCamFitAndPlace)->Unit(benchmark::kMicrosecond);

// Placement alone: once per generated frame.
void BM_FgCamPlace(benchmark::State& state) {
    Scene sc;
    fg_cam_fit(&sc.f.other_list, &sc.f.ref_list, &sc.params, &sc.fit, sc.place.data());
    for (auto _ : state) {
        timed_pass([&] {
            fg_cam_place(&sc.f.ref_list, &sc.fit, sc.place.data(), sc.x.data(), sc.y.data(), nullptr, 0.5f);
            benchmark::DoNotOptimize(sc.x.data());
        });
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FgCamPlace)->Unit(benchmark::kMicrosecond);

}  // namespace
