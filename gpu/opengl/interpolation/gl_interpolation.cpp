// Temporal frame interpolation settings of the OpenGL renderer. Every change that makes the captured
// frames meaningless starts a new interpolation history.
#include "gpu/opengl/interpolation/gl_interpolation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/widescreen/views/ws_openxr.h"
#include "runtime/env_switch.h"

namespace {

GlInterpolationSettings s_in;

const char* mode_name(int mode) {
    if (mode == 1) return "change-adaptive blend";
    if (mode == 2) return "hold, in-between frames from render passes";
    return "linear blend";
}


}  // namespace

const GlInterpolationSettings& gl_interpolation_settings(void) { return s_in; }
void gl_interpolation_reset(void) { s_in = GlInterpolationSettings{}; }

extern "C" {

int gl_renderer_set_interpolation(int enabled, int mode, double display_hz, double present_hz, double guest_hz) {
    gl_acquire("set_interpolation");
    double present = present_hz > 0.0 ? present_hz : display_hz;
    if (present < guest_hz) present = guest_hz;
    const int on = enabled != 0 && guest_hz >= 1.0 && guest_hz <= 1000.0 && guest_hz <= present && present <= 1000.0;
    s_in.diag = env_switch_on("PSX_GL_INTERP_DIAG") ? 1 : 0;
    const double stored_present = on ? present : 0.0;
    const double stored_guest = on ? guest_hz : 0.0;
    if (on != s_in.enabled || stored_present != s_in.present_hz || stored_guest != s_in.guest_hz)
        interp_history_reset();
    s_in.display_hz = display_hz;
    s_in.present_hz = stored_present;
    s_in.guest_hz = stored_guest;
    s_in.enabled = on;
    s_in.change_adaptive = mode == 1;
    s_in.hold_mode = mode == 2;
    if (on)
        return std::printf("psxzorv: GL temporal frame blending enabled: %.1f presents/s from %.3f guest frames/s on "
                           "the render thread (%s; no motion vectors)\n",
                           present, guest_hz, mode_name(mode));
    return std::printf("psxzorv: GL temporal frame blending disabled (host %.1f Hz)\n", display_hz);
}

void gl_renderer_set_interpolation_blend(int mode) {
    gl_acquire("set_interpolation_blend");
    s_in.change_adaptive = mode == 1;
    s_in.hold_mode = mode == 2;
}

void gl_renderer_set_interpolation_suspended(int suspended) {
    if (rth_record_mode()) {
        if (void* payload = rt_cmd_begin(30, 0, 4)) {
            const int32_t flag = suspended ? 1 : 0;
            std::memcpy(payload, &flag, 4);
            rt_cmd_commit();
        }
        return;
    }
    const int value = suspended ? 1 : 0;
    if (value != s_in.suspended) interp_history_reset();
    s_in.suspended = value;
}

void gl_renderer_set_interpolation_source(int source) {
    gl_acquire("set_interpolation_source");
    const int flip_aware = source == 1;
    if (flip_aware != s_in.flip_aware) interp_history_reset();
    s_in.flip_aware = flip_aware;
    if (flip_aware && s_in.enabled)
        std::printf("psxzorv: GL temporal blending follows guest frame flips (flip-aware source)\n");
}

int gl_renderer_interpolation_owns_cadence(void) {
    if (g_gl_ctx.context == nullptr || !s_in.enabled) return 0;
    const int session = psx_openxr_session_active() ? 1 : 0;
    if (session != s_in.openxr_seen) {
        s_in.openxr_seen = session;
        interp_history_reset();
    }
    return !session && !s_in.suspended;
}

void gl_renderer_interpolation_diag(int32_t* enabled, int32_t* suspended, uint32_t* captured, double* display_hz,
                                    double* present_hz, uint64_t* interpolated_presents) {
    gl_acquire("interpolation_diag");
    const GlInterpHistoryDiag h = interp_history_diag();
    if (enabled) *enabled = s_in.enabled;
    if (suspended) *suspended = s_in.suspended;
    if (captured) *captured = h.captured;
    if (display_hz) *display_hz = s_in.display_hz;
    if (present_hz) *present_hz = s_in.present_hz;
    if (interpolated_presents) *interpolated_presents = h.interpolated_presents;
}

void gl_renderer_interpolation_source_diag(int32_t* flip_aware, int32_t* flip_interval, uint64_t* frames_captured,
                                           uint64_t* stale_presents) {
    gl_acquire("interpolation_source_diag");
    const GlInterpHistoryDiag h = interp_history_diag();
    if (flip_aware) *flip_aware = s_in.flip_aware;
    if (flip_interval) *flip_interval = h.flip_interval;
    if (frames_captured) *frames_captured = h.frames_captured;
    if (stale_presents) *stale_presents = h.stale_presents;
}

}  // extern "C"
