// Stand-in until the OpenGL local views are built: the source rectangle is drawn into the window
// with the present program, no views are split off.
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_local_views.h"
#include "gpu/opengl/gl_settings.h"

void present_target_quad(GLuint texture, int tex_w, int tex_h, int sx, int sy, int sw, int sh, int vx, int vy, int vw,
                         int vh, int smooth) {
    const GlPresentUniforms& u = g_gl_u.present;
    const GlRendererSettings& s = gl_renderer_settings();
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Viewport(vx, vy, vw, vh);
    glf.Disable(GL_SCISSOR_TEST);
    glcap_disable(GL_BLEND);
    glcap_disable(GL_STENCIL_TEST);
    glf.UseProgram(g_gl.present_prog);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const float w = static_cast<float>(tex_w), h = static_cast<float>(tex_h);
    glf.Uniform1i(u.tex, 0);
    glf.Uniform4f(u.uv_rect, sx / w, sy / h, (sx + sw) / w, (sy + sh) / h);
    glf.Uniform2f(u.tex_size, w, h);
    glf.Uniform2f(u.sharp_scale, sw > 0 ? vw / static_cast<float>(sw) : 1.0f, sh > 0 ? vh / static_cast<float>(sh) : 1.0f);
    glf.Uniform1i(u.sharp, 0);
    glf.Uniform1f(u.gamma, 1.0f);
    glf.Uniform1i(u.chroma, 0);
    const int lines = sh;
    glf.Uniform1i(u.scanline, s.scanlines && vh > 0 && lines > 0 ? 1 : 0);
    glf.Uniform1f(u.scanline_strength, s.scanline_strength);
    glf.Uniform1f(u.scanline_lines, static_cast<float>(lines));
    glf.Uniform1f(u.scanline_scale, lines > 0 ? vh / static_cast<float>(lines) : 1.0f);
    glf.BindVertexArray(g_gl.empty_vao);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}
