// The camera fit as the render thread runs it for a planned real frame, and the unplaced share that
// the reprojection method tests before each generated frame.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gpu/opengl/framegen/fg_camfit.h"

namespace {

int fit_with(const FgCaptureSlot* other, const FgCaptureSlot* reference, const FgCamParams& params, FgCamFit* fit,
             FgPlaceState* place) {
    return fg_cam_fit(&other->prims, &reference->prims, &params, fit, place);
}

// The view with the most gathered reference points, the first of equals.
const FgCamView& busiest(const FgCamFit& fit) {
    uint32_t best = 0;
    for (uint32_t v = 1; v < fit.view_count; ++v)
        if (fit.views[v].gathered > fit.views[best].gathered) best = v;
    return fit.views[best];
}

bool is_triangle(uint32_t op) { return (op >= 9 && op <= 12) || op == 28; }

}  // namespace

int fg_fit_frames(const FgCaptureSlot* older, const FgCaptureSlot* newer, int method, int planned, FgCamFit* fit,
                  FgPlaceState* place, float* x, float* y, int* reference_older) {
    FgCamParams params;
    fg_cam_defaults(&params);
    params.partial = params.small_view = method;
    if (method == 1) params.min_inlier_fraction = 0.3f;
    *reference_older = 0;
    if (method != 1 && fit_with(newer, older, params, fit, place) && busiest(*fit).t[2] > 0.0) *reference_older = 1;
    if (!*reference_older && !fit_with(older, newer, params, fit, place)) return 0;
    const FgCaptureSlot* reference = *reference_older ? older : newer;
    if (reference->wide) {
        for (uint32_t v = 0; v < fit->view_count; ++v) {
            float* area = fit->views[v].area;
            if (area[0] <= 0.0f && area[2] >= float(reference->display_w - 1)) {
                area[0] -= float(reference->wide_margin);
                area[2] += float(reference->wide_margin);
            }
        }
    }
    fg_cam_place(&reference->prims, fit, place, x, y, nullptr, 1.0f / float(planned + 1));
    if (fit->clamped != 0) {
        fit->ok = 0;
        fit->reason = "camera passes through geometry";
        return 0;
    }
    return 1;
}

double fg_unplaced_fraction(const FgCaptureSlot* reference, const FgCamFit* fit) {
    double largest = 0.0;
    for (uint32_t v = 0; v < fit->view_count && v < 4; ++v) {
        const float* a = fit->views[v].area;
        largest = std::max(largest, std::fabs(double(a[2]) - a[0]) * std::fabs(double(a[3]) - a[1]));
    }
    if (largest <= 0.0) return 0.0;
    bool sourced_seen = false;
    double area = 0.0;
    for (uint32_t e = 0; e < reference->entry_count; ++e) {
        FgLogHeader header;
        std::memcpy(&header, reference->log + reference->offsets[e], sizeof header);
        if (!is_triangle(header.op_and_tag & 0xFFFF) || reference->index_map[e] < 0) continue;
        const FgPrim& p = reference->prims.items[reference->index_map[e]];
        if (p.key[0] != 0 || p.key[1] != 0 || p.key[2] != 0) {
            sourced_seen = true;
            continue;
        }
        if (!sourced_seen || (p.z[0] >= 1.0f && p.z[1] >= 1.0f && p.z[2] >= 1.0f)) continue;
        const float w = std::max({p.x[0], p.x[1], p.x[2]}) - std::min({p.x[0], p.x[1], p.x[2]});
        const float h = std::max({p.y[0], p.y[1], p.y[2]}) - std::min({p.y[0], p.y[1], p.y[2]});
        if (w <= 160.0f && h <= 120.0f && (w < 24.0f || h < 24.0f)) continue;  // a small sprite or a thin strip
        area += 0.5 * std::fabs(double(p.x[1] - p.x[0]) * (p.y[2] - p.y[0]) - double(p.x[2] - p.x[0]) * (p.y[1] - p.y[0]));
    }
    return area / largest;
}

double fg_max_unplaced_parse(const char* text) {
    return text != nullptr && text[0] != '\0' ? std::strtod(text, nullptr) : 0.02;
}

double fg_max_unplaced(void) {
    static const double limit = fg_max_unplaced_parse(std::getenv("PSX_FG_MAX_UNPLACED"));
    return limit;
}
