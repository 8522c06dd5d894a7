// HUD interpolation between two captures and the in-between view transforms of a fitted camera.
#include "gpu/opengl/framegen/fg_hud.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kProbes = 8;
constexpr float kSmall = 48.0f;

bool unsourced(const FgPrim& p) { return p.key[0] == 0 && p.key[1] == 0 && p.key[2] == 0; }

}  // namespace

void fg_hud_lerp(const FgPrimList* reference, const FgPrimList* other, float* x, float* y, float a,
                 float max_shift) {
    if (a >= 1.0f || a <= 0.0f || reference == nullptr || other == nullptr) return;
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < reference->count && cursor < other->count; ++i) {
        const FgPrim& r = reference->items[i];
        if (!unsourced(r)) continue;
        int looked = 0;
        uint32_t match = other->count;
        for (uint32_t j = cursor; j < other->count && looked < kProbes; ++j) {
            const FgPrim& o = other->items[j];
            if (!unsourced(o)) continue;
            ++looked;
            if (o.key_hash == r.key_hash && o.area_hash == r.area_hash) {
                match = j;
                break;
            }
        }
        if (match == other->count) continue;  // disappeared: the cursor stays
        cursor = match + 1;
        const FgPrim& o = other->items[match];
        bool within = true, moved = false;
        for (int v = 0; v < 3; ++v) {
            const float ddx = o.x[v] - r.x[v], ddy = o.y[v] - r.y[v];
            within &= std::fabs(ddx) <= max_shift && std::fabs(ddy) <= max_shift;
            moved |= ddx != 0.0f || ddy != 0.0f;
        }
        if (!within || !moved) continue;
        for (int v = 0; v < 3; ++v) {
            x[3 * i + v] = r.x[v] + (o.x[v] - r.x[v]) * a;
            y[3 * i + v] = r.y[v] + (o.y[v] - r.y[v]) * a;
        }
    }
}

void fg_hud_match(const FgPrimList* reference, const FgPrimList* other, uint8_t* flags, float max_shift) {
    std::memset(flags, 0, reference->count);
    if (other == nullptr || reference->count == 0) return;
    const size_t n = 3 * size_t(reference->count);
    float* x = static_cast<float*>(std::malloc(n * sizeof(float)));
    float* y = static_cast<float*>(std::malloc(n * sizeof(float)));
    if (x != nullptr && y != nullptr) {
        for (uint32_t i = 0; i < reference->count; ++i)
            for (int v = 0; v < 3; ++v) {
                x[3 * i + v] = reference->items[i].x[v];
                y[3 * i + v] = reference->items[i].y[v];
            }
        fg_hud_lerp(reference, other, x, y, 0.5f, max_shift);
        for (uint32_t i = 0; i < reference->count; ++i) {
            const FgPrim& r = reference->items[i];
            float x0 = r.x[0], x1 = r.x[0], y0 = r.y[0], y1 = r.y[0];
            for (int v = 1; v < 3; ++v) {
                x0 = std::fmin(x0, r.x[v]), x1 = std::fmax(x1, r.x[v]);
                y0 = std::fmin(y0, r.y[v]), y1 = std::fmax(y1, r.y[v]);
            }
            if (x1 - x0 > kSmall || y1 - y0 > kSmall) continue;
            for (int v = 0; v < 3; ++v)
                if (x[3 * i + v] != r.x[v] || y[3 * i + v] != r.y[v]) flags[i] = 1;
        }
    }
    std::free(x);
    std::free(y);
}

int fg_view_affine(const FgCamFit* fit, int view, float m[9], float b[3], float fraction) {
    if (view < 0 || uint32_t(view) >= fit->view_count) return 0;
    const FgCamView& v = fit->views[view];
    double r[9], rf[9], mm[9];
    fg_quat_matrix(v.q, r);
    fg_quat_partial(v.q, fraction, rf);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)  // Rf R^T
            mm[3 * i + j] = rf[3 * i] * r[3 * j] + rf[3 * i + 1] * r[3 * j + 1] + rf[3 * i + 2] * r[3 * j + 2];
    for (int i = 0; i < 3; ++i) {
        b[i] = float(fraction * v.t[i] - (mm[3 * i] * v.t[0] + mm[3 * i + 1] * v.t[1] + mm[3 * i + 2] * v.t[2]));
        for (int j = 0; j < 3; ++j) m[3 * i + j] = float(mm[3 * i + j]);
    }
    return 1;
}

int fg_view_affine_older(const FgCamFit* fit, int view, float m[9], float b[3], float fraction) {
    if (view < 0 || uint32_t(view) >= fit->view_count) return 0;
    const FgCamView& v = fit->views[view];
    double rf[9];
    fg_quat_partial(v.q, fraction, rf);
    for (int i = 0; i < 9; ++i) m[i] = float(rf[i]);
    for (int i = 0; i < 3; ++i) b[i] = float(fraction * v.t[i]);
    return 1;
}
