// The surfaces generated frames are drawn into, and the real-frame surface's release with them.
#include "gpu/opengl/framegen/fg_surfaces.h"

#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_pass_surfaces.h"
#include "gpu/opengl/presenting/gl_present_keep.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace {

FgSurface s_surface{};
FgSurface s_wide{};

void release(FgSurface* s) {
    if (s->fbo != 0) glf.DeleteFramebuffers(1, &s->fbo);
    if (s->rb != 0) glf.DeleteRenderbuffers(1, &s->rb);
    if (s->tex != 0) glf.DeleteTextures(1, &s->tex);
    *s = FgSurface{};
}

}  // namespace

int fg_surfaces_ensure(int wide) {
    const int scale = g_gl_scale.surface_scale_allocated > 0 ? g_gl_scale.surface_scale_allocated
                                                             : g_gl_scale.surface_scale;
    if (s_surface.fbo == 0 || s_surface.scale != scale) {
        release(&s_surface);
        if (!hr_alloc_surface(scale, &s_surface.tex, &s_surface.rb, &s_surface.fbo)) return 0;
        s_surface.scale = scale;
        fg_surface_warm(s_surface.fbo);
    }
    if (!wide) return 1;
    const int width = gl_wide_state().width;
    if (s_wide.fbo != 0 && s_wide.scale == scale && s_wide.wide_width == width) return 1;
    release(&s_wide);
    if (width < 1 || !wide_alloc_surface(scale, &s_wide.tex, &s_wide.rb, &s_wide.fbo)) return 0;
    s_wide.scale = scale;
    s_wide.wide_width = width;
    fg_surface_warm(s_wide.fbo);
    return 1;
}

const FgSurface* fg_surface(void) { return &s_surface; }
const FgSurface* fg_surface_wide(void) { return &s_wide; }

void fg_surface_warm(GLuint framebuffer) {
    gl_bind_fb_redirect(GL_FRAMEBUFFER, framebuffer);
    glf.Disable(GL_SCISSOR_TEST);
    glf.ClearColor(0, 0, 0, 0);
    glf.StencilMask(0xFF);
    glf.ClearStencil(0);
    glf.ClearDepth(1.0);
    glf.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Flush();
    fg_cost_cold(fg_cost(), 2);
}

void fg_surfaces_free(void) {
    release(&s_surface);
    release(&s_wide);
    present_keep_free();
}
