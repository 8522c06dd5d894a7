// Backdrop gate and stretch: which primitives drawn into the wide surface are stretched across it,
// and by how much, from the widescreen code's backdrop settings.
#include "gpu/opengl/wide_surfaces/gl_backdrop.h"

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/opengl/render_thread/render_ring.h"
#include "gpu/software/sw_backend.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_services.h"

int bd_prim_gate(const int* xs, int n, int textured) {
    const GlWideState& w = gl_wide_state();
    if (!wide_target_active() || w.width <= 0 || !g_ws_bd_stretch_on) return 0;
    if (!textured && n == 2) return 0;
    // On the render thread the widescreen code's answers are the ones recorded with the command.
    int tagged = 0, backdrop = 0;
    if (rt_on_render_thread()) {
        if (!rth_backdrop_answers(&tagged, &backdrop)) return 0;  // recorded with the stretch off
    } else {
        backdrop = gpu_ws()->prim_in_backdrop() & 3;
        tagged = !g_ws_bd_phase_mode && gpu_ws()->prim_is_tagged() ? 1 : 0;
    }
    // Only what the widescreen code reports as backdrop is stretched, as in the software picture.
    if (backdrop == 0) return 0;
    int flat = 0, viewport = 0, full = 0;
    rth_backdrop_mode(&flat, &viewport, &full);
    if (!textured && flat) return 1;
    if (g_ws_bd_phase_mode) return backdrop;
    const int inner = w.width - 2 * w.margin;
    if (inner <= 0 || tagged) return 0;
    const int lo = w.origin - g_ws_bd_phase_thresh, hi = w.origin + inner + g_ws_bd_phase_thresh;
    for (int i = 0; i < n; ++i) {
        if (xs[i] < lo || xs[i] > hi) return 0;
    }
    return 1;
}

GlBackdropStretch bd_stretch(int gate) {
    const GlWideState& w = gl_wide_state();
    const int inner = w.width - 2 * w.margin;
    GlBackdropStretch s;
    if ((gate != 1 && gate != 2) || !g_ws_bd_stretch_on || w.width < 1 || inner < 1) return s;
    s.scale = g_ws_bd_stretch_pct >= 1 ? static_cast<float>(g_ws_bd_stretch_pct) / 100.0f
                                       : static_cast<float>(w.width) / static_cast<float>(inner);
    if (gate == 2) {
        if (g_ws_tex_edge_pct >= 1) s.scale = static_cast<float>(g_ws_tex_edge_pct) / 100.0f;
        s.scale = -s.scale;
    }
    s.centre = static_cast<float>(inner) / 2.0f + static_cast<float>(w.origin);
    return s;
}
