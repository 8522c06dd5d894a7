// Horizontal aspect correction and field-of-view scale of RTPS/RTPT. While either ratio is not 1:1
// the projection hook bit sends RTPS/RTPT through the general path, which applies them.
#include "gpu/gte/gte_projection.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "gpu/gpu_host_hooks.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/widescreen/ws_scene.h"

namespace {

struct Ratio {
    int64_t num = 1, den = 1;
    bool identity() const { return num == den; }
};

Ratio aspect, fov;
bool netplay_noted = false;

void update_hook() { gte_hooks_set(GTE_HOOKS_PROJECTION, !aspect.identity() || !fov.identity()); }

}  // namespace

extern "C" void gte_set_display_aspect(int32_t numerator, int32_t denominator) {
    aspect = Ratio{};
    if (numerator > 0 && denominator > 0) {
        const int64_t a = 3 * int64_t(numerator), b = 4 * int64_t(denominator), g = std::gcd(a, b);
        aspect = Ratio{b / g, a / g};
    }
    update_hook();
}

extern "C" void gte_set_fov_scale(int32_t numerator, int32_t denominator) {
    fov = numerator >= 1 && denominator >= 1 ? Ratio{numerator, denominator} : Ratio{};
    update_hook();
}

namespace PSXZorv::GTE {

uint32_t projection_h(uint32_t h) {
    if (fov.identity() || h == 0) return h;
    if (gpu_netplay_active()) {
        if (!netplay_noted) std::fputs("psxzorv: fov_scale ignored while netplay is active\n", stderr);
        netplay_noted = true;
        return h;
    }
    const int64_t product = int64_t(h) * fov.num;
    if (product < fov.den) return 1;
    return uint32_t(std::min<int64_t>(product / fov.den, 0xFFFF));
}

int64_t projection_x(int64_t p) {
    if (aspect.identity() || gpu_ws_present_native_43()) return p;
    return p * aspect.num / aspect.den;
}

}  // namespace PSXZorv::GTE
