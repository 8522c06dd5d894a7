// The OpenXR entry points for mods: the renderer's gates (no open render transaction, stereo
// available, the published stereo pair) in front of the XR layer, which has no runtime here.
#include <cmath>

#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_passes/gl_openxr_entries.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/opengl/render_passes/gl_stereo_views.h"
#include "gpu/widescreen/views/ws_openxr.h"

namespace {

uint64_t s_pair_at_begin = 0;
int s_native_on = 0;
GlXrNativeSurface s_native{};

bool frame_open() {
    PsxOpenXRStats stats{};
    psx_openxr_stats(&stats);
    return stats.frame_open != 0;
}

}  // namespace

extern "C" int psx_mod_openxr_enable(int on) {
    gl_acquire("openxr_enable");
    if (render_pass_open() || frame_open()) return 0;
    return psx_openxr_enable(on);
}

extern "C" void psx_mod_openxr_recenter(void) {
    gl_acquire("openxr_recenter");
    psx_openxr_recenter();
}

extern "C" int psx_mod_openxr_quad(double distance, double width, double height) {
    gl_acquire("openxr_quad");
    if (render_pass_open()) return 0;
    return psx_openxr_quad(distance, width, height);
}

extern "C" int psx_mod_openxr_surface(const PsxOpenXRSurface* descriptor) {
    gl_acquire("openxr_surface");
    if (render_pass_open()) return 0;
    return psx_openxr_surface(descriptor);
}

extern "C" int psx_mod_openxr_native_surface(double distance, double width, double frame) {
    gl_acquire("openxr_native_surface");
    PsxOpenXRStats stats{};
    psx_openxr_stats(&stats);
    if (!std::isfinite(distance) || !std::isfinite(width) || !std::isfinite(frame)) return 0;
    if (render_pass_open() || stats.frame_open != 0 || stats.compiled == 0) return 0;
    if (distance != 0 && (distance < 0.25 || distance > 20 || width <= 0 || width > 10 || frame < 1 || frame > 65536))
        return 0;
    s_native_on = distance != 0 ? 1 : 0;
    s_native = GlXrNativeSurface{distance, width, frame};
    return 1;
}

int gl_openxr_native_surface(GlXrNativeSurface* out) {
    if (out != nullptr) *out = s_native;
    return s_native_on;
}

extern "C" int psx_mod_openxr_begin(uint32_t width, uint32_t height, double frame) {
    gl_acquire("openxr_begin");
    if (s_native_on || render_pass_open() || width < 1 || width > 1024 || height < 1 || height > 512 ||
        gl_renderer_stereo_unavailable() != 0)
        return 0;
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    s_pair_at_begin = d.published ? d.pair_id : 0;
    return psx_openxr_begin(frame, width, height);
}

extern "C" int psx_mod_openxr_view(uint32_t eye, void* out) {
    gl_acquire("openxr_view");
    return psx_openxr_view(eye, out);
}

extern "C" int psx_mod_openxr_input(PsxOpenXRInput* record) {
    gl_acquire("openxr_input");
    if (render_pass_open()) return 0;
    return psx_openxr_input(record);
}

extern "C" int psx_mod_openxr_hands(PsxOpenXRHands* record) {
    gl_acquire("openxr_hands");
    return psx_openxr_hands(record);
}

extern "C" int psx_mod_openxr_end(int submit) {
    gl_acquire("openxr_end");
    GlStereoDiag d{};
    gl_renderer_stereo_diag(&d);
    // Without an XR runtime no eye is ever copied, so no copy routine is handed over.
    if (submit && d.published && !render_pass_open() && d.pair_id != s_pair_at_begin) {
        psx_openxr_pair_metadata(d.pair_id, d.guest_cycle);
        return psx_openxr_end(1, nullptr);
    }
    return psx_openxr_end(0, nullptr);
}
