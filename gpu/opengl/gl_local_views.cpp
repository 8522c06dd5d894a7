// The present quad of every present path: filters, the area resolve of shrunk high-scale sources,
// gamma, scanlines and the inset texture rectangle.
#include "gpu/opengl/gl_local_views.h"

#include <algorithm>
#include <utility>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_settings.h"

void present_target_quad(GLuint texture, int sx, int sy, int sw, int sh, int smooth, int dx, int dy, int dw, int dh,
                         float tex_w, float tex_h, int flip, int gamma, int scale) {
    const GlPresentUniforms& u = g_gl_u.present;
    const GlRendererSettings& s = gl_renderer_settings();
    const bool resolve = dw >= 1 && dh >= 1 && sw >= 1 && sh >= 1 && scale >= 2 &&
                         std::max(static_cast<float>(scale) * sw / dw, static_cast<float>(scale) * sh / dh) > 1.25f;
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Viewport(dx, dy, dw, dh);
    glf.Disable(GL_SCISSOR_TEST);
    glcap_disable(GL_BLEND);
    glcap_disable(GL_STENCIL_TEST);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = smooth || resolve ? GL_LINEAR : GL_NEAREST;
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glf.UseProgram(g_gl.present_prog);
    glf.Uniform1i(u.tex, 0);
    glf.Uniform1f(u.gamma, gamma ? s.post_gamma : 1.0f);
    glf.Uniform1i(u.chroma, 0);
    if (resolve) {
        glf.Uniform1i(u.sharp, 3);
        glf.Uniform2f(u.tex_size, scale * tex_w, scale * tex_h);
        glf.Uniform2f(u.sharp_scale, dw / (static_cast<float>(scale) * sw), dh / (static_cast<float>(scale) * sh));
    } else {
        glf.Uniform1i(u.sharp, 0);
    }
    const bool lines = flip && s.scanlines && dh > 0 && sh > 0 && tex_h > 0.0f;
    glf.Uniform1i(u.scanline, lines ? 1 : 0);
    if (lines) {
        glf.Uniform1f(u.scanline_strength, s.scanline_strength);
        glf.Uniform1f(u.scanline_lines, tex_h);
        glf.Uniform1f(u.scanline_scale, dh / static_cast<float>(sh));
    }
    const float e = scale >= 2 ? 0.5f / static_cast<float>(scale) : 0.5f;
    const float u0 = (sx + e) / tex_w, u1 = (sx + sw - e) / tex_w;
    float va = (sy + sh - e) / tex_h, vb = (sy + e) / tex_h;
    if (flip) std::swap(va, vb);
    glf.Uniform4f(u.uv_rect, u0, va, u1, vb);
    glf.BindVertexArray(g_gl.empty_vao);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    // The renderer's own surfaces are sampled texel-exact elsewhere.
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}
