// Wide surfaces' storage and the fast composite of the 4:3 picture into their centre band.
#include <algorithm>

#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

int wide_alloc_surface(int scale, GLuint* colour_texture, GLuint* depth_stencil, GLuint* framebuffer) {
    const int w = gl_wide_state().width * scale, h = 512 * scale;
    const GLuint tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    GLuint rb = 0;
    glf.GenRenderbuffers(1, &rb);
    glf.BindRenderbuffer(GL_RENDERBUFFER, rb);
    glf.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    GLuint fbo = 0;
    if (!make_fbo(&fbo, tex, rb)) {  // prints the incomplete status
        glf.DeleteFramebuffers(1, &fbo);
        glf.DeleteRenderbuffers(1, &rb);
        glf.DeleteTextures(1, &tex);
        return 0;
    }
    *colour_texture = tex;
    *depth_stencil = rb;
    *framebuffer = fbo;
    return 1;
}

int wide_centre_columns(int key, int* x0, int* x1) {
    const GlWideState& ws = gl_wide_state();
    if (!gl_renderer_get_wide_fast()) return 0;
    int flat = 0, viewport = 0, full = 0;
    rth_backdrop_mode(&flat, &viewport, &full);
    const int band = ws.width - 2 * ws.margin;
    if (viewport != 0 || full || ws.view_on || band <= 0) return 0;
    const int lo = std::clamp(key, 0, 1024), hi = std::clamp(key + band, 0, 1024);
    if (hi <= lo) return 0;
    *x0 = lo;
    *x1 = hi;
    return 1;
}

void wide_blit_center(int slot) {
    const GlWideState& ws = gl_wide_state();
    if (slot < 0 || slot >= kWideSlots || ws.slots[slot].fbo == 0) return;
    const GlWideSlot& s = ws.slots[slot];
    int x0 = 0, x1 = 0;
    if (!wide_centre_columns(s.key, &x0, &x1)) return;
    const int ds = s.scale;
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, s.fbo);
    // Columns [a, b) of a source whose column 0 is VRAM x `origin`, at scale vs.
    const auto copy = [&](GLuint source, int origin, int vs, int a, int b, GLbitfield buffers) {
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, source);
        glf.BlitFramebuffer((a - origin) * vs, 0, (b - origin) * vs, 512 * vs, (ws.margin + a - x0) * ds, 0,
                            (ws.margin + b - x0) * ds, 512 * ds, buffers, GL_NEAREST);
    };
    if (!g_gl_scale.hires_window) {
        copy(g_gl.hr_fbo, 0, g_gl_scale.internal_scale, x0, x1, GL_COLOR_BUFFER_BIT);
    } else {
        // Tiles are at the internal scale and so is the wide surface; only then can the stencil go along.
        const GLbitfield tile_buffers = GL_COLOR_BUFFER_BIT | (pfx_mask_wanted() ? GL_STENCIL_BUFFER_BIT : 0);
        if (const HiwTile* t = hiw_ensure(x0, x1)) {
            gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, s.fbo);
            copy(t->fbo, t->x0, g_gl_scale.internal_scale, x0, x1, tile_buffers);
        } else {
            gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, s.fbo);
            copy(g_gl.hr_fbo, 0, g_gl_scale.surface_scale, x0, x1, GL_COLOR_BUFFER_BIT);
            for (int i = 0; i < hiw_tile_count(); ++i) {
                const HiwTile* tile = hiw_tile(i);
                const int a = std::max(x0, tile->x0), b = std::min(x1, tile->x1);
                if (a < b) copy(tile->fbo, tile->x0, g_gl_scale.internal_scale, a, b, tile_buffers);
            }
        }
    }
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, 0);
    wide_rows_widen(slot, 0, 512);
}
