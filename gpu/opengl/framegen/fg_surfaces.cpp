// The surfaces generated frames are drawn into, and the real-frame surface's release with them.
#include "gpu/opengl/framegen/fg_surfaces.h"

#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_pass_surfaces.h"
#include "gpu/opengl/presenting/gl_present_keep.h"

namespace {

FgSurface s_surface{};

void release() {
    if (s_surface.fbo != 0) glf.DeleteFramebuffers(1, &s_surface.fbo);
    if (s_surface.rb != 0) glf.DeleteRenderbuffers(1, &s_surface.rb);
    if (s_surface.tex != 0) glf.DeleteTextures(1, &s_surface.tex);
    s_surface = FgSurface{};
}

}  // namespace

int fg_surfaces_ensure(int wide) {
    if (wide) return 0;
    const int scale = g_gl_scale.surface_scale_allocated > 0 ? g_gl_scale.surface_scale_allocated
                                                             : g_gl_scale.surface_scale;
    if (s_surface.fbo != 0 && s_surface.scale == scale) return 1;
    release();
    if (!hr_alloc_surface(scale, &s_surface.tex, &s_surface.rb, &s_surface.fbo)) return 0;
    s_surface.scale = scale;
    fg_surface_warm(s_surface.fbo);
    return 1;
}

const FgSurface* fg_surface(void) { return &s_surface; }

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
    release();
    present_keep_free();
}
