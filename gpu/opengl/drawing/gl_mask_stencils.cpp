// The mask-bit stencils of the scaled VRAM surface and the wide surfaces, rebuilt from colour alpha
// after a scale change or when mask checking is switched on.
#include "gpu/opengl/drawing/gl_mask_stencils.h"

#include <algorithm>
#include <cstdlib>

#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/widescreen/backgrounds/ws_background.h"
#include "gpu/widescreen/views/ws_netplay_viewport.h"
#include "runtime/env_switch.h"

extern GlWideState g_gl_wide;

namespace {

bool wide_stencil_full_set(void) { return env_switch_set("PSX_GL_WIDE_STENCIL_FULL"); }

// The centre of a wide surface arrives with the fast wide composite: only the margins need rebuilding.
bool margins_only(bool full) {
    return !full && gl_renderer_settings().wide_fast && gpu_ws_netplay_local_viewport_width() <= 0 &&
           !gpu_ws_background_requires_full_composite() && !g_gl_wide.view_on;
}

}  // namespace

void rebuild_target_stencil(GLuint framebuffer, int width, int height) {
    rebuild_target_stencil_tiled(framebuffer, width, height, 0, 0, width, height);
}

void rebuild_mask_stencils(void) {
    if (g_gl_coh.mask_stencil_current || !gl_ready()) return;
    hiw_flush_queue();
    const int s = g_gl_scale.internal_scale;
    const int wide_w = g_gl_wide.width;
    if (s > 1) {
        const GlRect& r = g_gl_coh.stencil_rebuild;
        const int vs = g_gl_scale.surface_scale;
        if (r.valid && g_gl.hr_fbo)
            rebuild_target_stencil_tiled(g_gl.hr_fbo, 1024 * vs, 512 * vs, r.x0 * vs, r.y0 * vs,
                                         (r.x1 - r.x0 + 1) * vs, (r.y1 - r.y0 + 1) * vs);
        for (int i = 0; r.valid && i < hiw_tile_count(); ++i) {
            const HiwTile* t = hiw_tile(i);
            const int x0 = std::max(r.x0, t->x0), x1 = std::min(r.x1 + 1, t->x1);
            if (x0 < x1)
                rebuild_target_stencil_tiled(t->fbo, (t->x1 - t->x0) * s, 512 * s, (x0 - t->x0) * s, r.y0 * s,
                                             (x1 - x0) * s, (r.y1 - r.y0 + 1) * s);
        }
        const bool full = wide_stencil_full_set();
        for (int i = 0; i < kWideSlots; ++i) {
            if (g_gl_wide.slots[i].fbo == 0) continue;
            if (full) wst_add(i, 0, 0, wide_w, 512);
            wst_rebuild(i, margins_only(full) ? 1 : 0);
        }
    } else {
        if (g_gl.hr_fbo) rebuild_target_stencil(g_gl.hr_fbo, 1024, 512);
        for (GlWideSlot& slot : g_gl_wide.slots) {
            if (slot.fbo == 0) continue;
            rebuild_target_stencil(slot.fbo, wide_w, 512);
            slot.sx0 = slot.sx1 = slot.sy0 = slot.sy1 = 0;
        }
    }
    g_gl_coh.stencil_rebuild = GlRect{};
    g_gl_coh.mask_stencil_current = 1;
}
