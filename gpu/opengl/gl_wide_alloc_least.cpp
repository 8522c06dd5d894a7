// Stands in for the wide-surface services of post-processing until their owner is built: surfaces
// are plain RGBA8 with a depth-stencil, and no 4:3 picture is composited into them.
#include <cstdio>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_wide.h"

int wide_alloc_surface(int scale, GLuint* colour_texture, GLuint* depth_stencil, GLuint* framebuffer) {
    const int w = gl_wide_state().width * scale, h = 512 * scale;
    const GLuint tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    GLuint rb = 0;
    glf.GenRenderbuffers(1, &rb);
    glf.BindRenderbuffer(GL_RENDERBUFFER, rb);
    glf.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    GLuint fbo = 0;
    if (!make_fbo(&fbo, tex, rb)) {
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

void wide_blit_center(int) {}
