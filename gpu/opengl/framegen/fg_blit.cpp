// Frame generation's copies between framebuffers: nearest colour blits of equal size.
#include "gpu/opengl/framegen/fg_blit.h"

#include "gpu/opengl/gl_internal.h"

void fg_blit2(GLuint source, GLuint target, int sx, int sy, int dx, int dy, int w, int h) {
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, source);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, target);
    glf.BlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, 0);
}
