// Horizontal aspect correction and field-of-view scale of RTPS/RTPT, and the projection hook bit
// that sends RTPS/RTPT through the general path while anything here, far geometry, the
// publication, the render pose or precise geometry's projection asks for it.
#include "gpu/gte/gte_projection.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "gpu/gpu_host_hooks.h"
#include "gpu/gte/gte_far_geometry.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_postfx_projection.h"
#include "gpu/gte/gte_render_pose.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_scene.h"

namespace {

using PSXZorv::GTE::Ratio;

Ratio aspect, fov;
bool netplay_noted = false;

}  // namespace

void PSXZorv::GTE::projection_hook_refresh() {
    const bool precise = pgxp_enabled() && (pgxp_preserve_projection() || pgxp_projection_tracking());
    gte_hooks_set(GTE_HOOKS_PROJECTION, aspect.applies() || fov.applies() || far_geometry_in_use() ||
                                            postfx_projection_on() || render_pose_in_use() || precise);
}

extern "C" void gte_projection_hook_refresh(void) { PSXZorv::GTE::projection_hook_refresh(); }

extern "C" void gte_set_display_aspect(int32_t numerator, int32_t denominator) {
    aspect = Ratio{};
    if (numerator > 0 && denominator > 0) {
        const int64_t a = 3 * int64_t(numerator), b = 4 * int64_t(denominator), g = std::gcd(a, b);
        aspect = Ratio{b / g, a / g};
    }
    PSXZorv::GTE::projection_hook_refresh();
}

extern "C" void gte_set_fov_scale(int32_t numerator, int32_t denominator) {
    fov = numerator >= 1 && denominator >= 1 ? Ratio{numerator, denominator} : Ratio{};
    PSXZorv::GTE::projection_hook_refresh();
}

namespace PSXZorv::GTE {

uint32_t projection_h(uint32_t h) {
    if (!fov.applies() || h == 0) return h;
    if (gpu_netplay_active()) {
        if (!netplay_noted) std::fputs("psxzorv: fov_scale ignored while netplay is active\n", stderr);
        netplay_noted = true;
        return h;
    }
    const int64_t product = int64_t(h) * fov.num;
    if (product < fov.den) return 1;
    return uint32_t(std::min<int64_t>(product / fov.den, 0xFFFF));
}

Ratio projection_x_factor(uint32_t sz3, bool count) {
    const bool aspect_on = aspect.applies() && !gpu_ws_present_native_43();
    return far_x_factor(aspect_on ? aspect : Ratio{}, sz3, count);
}

}  // namespace PSXZorv::GTE
