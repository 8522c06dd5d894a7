// Images drawn opaque over the window with the present program: the bezel around a picture that
// does not fill the window, and overlay images (on-screen messages, volume, rewind strip, menu,
// recording badge) squeezed into the window.
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"

namespace {

// The texture over the current viewport: effects off, scissor, stencil, depth test and blending off.
void draw_plain(GLuint texture) {
    const GlPresentUniforms& u = g_gl_u.present;
    glf.Disable(GL_SCISSOR_TEST);
    glf.Disable(GL_DEPTH_TEST);
    glcap_disable(GL_STENCIL_TEST);
    glcap_disable(GL_BLEND);
    glf.UseProgram(g_gl.present_prog);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, texture);
    glf.Uniform1i(u.tex, 0);
    glf.Uniform1f(u.gamma, 1.0f);
    glf.Uniform4f(u.uv_rect, 0.0f, 0.0f, 1.0f, 1.0f);
    glf.Uniform1i(u.sharp, 0);
    glf.Uniform1i(u.scanline, 0);
    glf.Uniform1i(u.chroma, 0);
    glf.Uniform1i(u.expand, 0);
    glf.BindVertexArray(g_gl.empty_vao);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
}

}  // namespace

void present_bezel(int window_w, int window_h, int x, int y, int w, int h) {
    if (!gl_ready() || g_gl_ctx.bezel_tex == 0 || g_gl.present_prog == 0) return;
    if (!(x > 0 || y > 0 || w < window_w || h < window_h)) return;
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Viewport(0, 0, window_w, window_h);
    draw_plain(g_gl_ctx.bezel_tex);
}

void gl_draw_osd_image(const uint8_t* bgra, int image_w, int image_h, int target_w, int target_h, int target_x,
                       int target_y, int window_w, int window_h) {
    if (!gl_ready() || bgra == nullptr || g_gl.present_prog == 0) return;
    if (image_w < 1 || image_h < 1 || target_w < 1 || target_h < 1 || window_w < 1 || window_h < 1) return;
    const int w = target_w < window_w - target_x ? target_w : window_w - target_x;
    const int h = target_h < window_h - target_y ? target_h : window_h - target_y;
    if (w < 1 || h < 1) return;
    glf.ActiveTexture(GL_TEXTURE0);
    if (g_gl.osd_tex == 0) g_gl.osd_tex = make_tex(GL_RGBA8, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE);
    glf.BindTexture(GL_TEXTURE_2D, g_gl.osd_tex);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (g_gl.osd_w != image_w || g_gl.osd_h != image_h) {
        glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image_w, image_h, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
        g_gl.osd_w = image_w;
        g_gl.osd_h = image_h;
    } else {
        glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image_w, image_h, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    }
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Viewport(target_x, window_h - target_y - h, w, h);
    draw_plain(g_gl.osd_tex);
}
