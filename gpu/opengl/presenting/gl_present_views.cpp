// Published stereo pairs and local views shown in place of the displayed area.
#include "gpu/opengl/presenting/gl_present_views.h"

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_local_views.h"
#include "gpu/opengl/presenting/gl_view_records.h"
#include "gpu/widescreen/views/ws_stereo_pairs.h"
#include "platform/sdl/sdl3.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"

int present_published_views(int w, int h, GlLayoutRect* area) {
    const GlViewRecord& r = g_gl_views.records[g_gl_views.published_index];
    const int mode = g_gl_views.mode;
    if (!g_gl_views.published || mode == 0 || render_pass_open() || g_gl_ctx.window == nullptr) return 0;
    if (!render_pass_stereo_pair_fresh(r.guest_cycle, psx_get_cycle_count(), g_psx_vblank_cycles)) return 0;
    const int S = g_gl_scale.surface_scale;
    if (r.view_count != gl_views_mode_count(mode) || r.width[0] != S * w || r.height[0] != S * h) return 0;
    int ww = 0, wh = 0;
    SDL_GetWindowSizeInPixels(g_gl_ctx.window, &ww, &wh);
    if (ww <= 0 || wh <= 0) return 0;
    GlLayoutRect views[4];
    // A stereo pair sits side by side in the two-view layout.
    const int n = local_layout(mode == 1 ? 2 : mode, ww, wh, area, views);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Disable(GL_SCISSOR_TEST);
    glf.Viewport(0, 0, ww, wh);
    glf.ClearColor(0, 0, 0, 1);
    glf.Clear(GL_COLOR_BUFFER_BIT);
    for (int i = 0; i < n; ++i)
        present_target_quad(r.texture[i], 0, 0, r.width[i], r.height[i], 0, views[i].x, views[i].y, views[i].w,
                            views[i].h, float(r.width[i]), float(r.height[i]), 1, 1, 1);
    ++g_gl_views.presents;
    return 1;
}
