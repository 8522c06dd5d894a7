// The present quad of every present path (filters, the area resolve of shrunk high-scale sources,
// gamma, scanlines and the inset texture rectangle) and the shared local layout.
#include "gpu/opengl/presenting/gl_local_views.h"

#include <algorithm>
#include <utility>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/presenting/gl_view_records.h"
#include "platform/sdl/sdl3.h"

namespace {

// The copy of the picture the shared layout repeats.
GLuint s_shared_tex = 0;
int s_shared_w = 0, s_shared_h = 0;

// The full present program in use with its filter kernel, scanline and gamma uniforms set.
void present_full_uniforms(const GlPresentUniforms& u, const GlRendererSettings& s, bool resolve, bool lines,
                           float gamma_value, int flip, int scale, float tex_w, float tex_h, int sw, int sh, int dw,
                           int dh) {
    glf.UseProgram(g_gl.present_prog);
    glf.Uniform1i(u.tex, 0);
    glf.Uniform1f(u.gamma, gamma_value);
    glf.Uniform1i(u.chroma, 0);
    glf.Uniform1i(u.expand, flip ? 1 : 0);
    if (resolve) {
        glf.Uniform1i(u.sharp, 3);
        glf.Uniform2f(u.tex_size, scale * tex_w, scale * tex_h);
        glf.Uniform2f(u.sharp_scale, dw / (static_cast<float>(scale) * sw), dh / (static_cast<float>(scale) * sh));
    } else {
        glf.Uniform1i(u.sharp, 0);
    }
    glf.Uniform1i(u.scanline, lines ? 1 : 0);
    if (lines) {
        glf.Uniform1f(u.scanline_strength, s.scanline_strength);
        glf.Uniform1f(u.scanline_lines, tex_h);
        glf.Uniform1f(u.scanline_scale, dh / static_cast<float>(sh));
    }
}

}  // namespace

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
    const float gamma_value = gamma ? s.post_gamma : 1.0f;
    const bool lines = flip && s.scanlines && dh > 0 && sh > 0 && tex_h > 0.0f;
    const float e = scale >= 2 ? 0.5f / static_cast<float>(scale) : 0.5f;
    const float u0 = (sx + e) / tex_w, u1 = (sx + sw - e) / tex_w;
    float va = (sy + sh - e) / tex_h, vb = (sy + e) / tex_h;
    if (flip) std::swap(va, vb);
    if (!resolve && !lines && !(gamma_value > 0.0f && gamma_value != 1.0f)) {
        // Nothing but the picture itself: the plain program gives the same pixels for less.
        const GlPresentPlainUniforms& plain = g_gl_u.present_plain;
        glf.UseProgram(g_gl.present_plain_prog);
        glf.Uniform1i(plain.tex, 0);
        glf.Uniform1i(plain.expand, flip ? 1 : 0);
        glf.Uniform4f(plain.uv_rect, u0, va, u1, vb);
    } else {
        present_full_uniforms(u, s, resolve, lines, gamma_value, flip, scale, tex_w, tex_h, sw, sh, dw, dh);
        glf.Uniform4f(u.uv_rect, u0, va, u1, vb);
    }
    glf.BindVertexArray(g_gl.empty_vao);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    // The renderer's own surfaces are sampled texel-exact elsewhere.
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

int local_layout(int mode, int window_w, int window_h, GlLayoutRect* area, GlLayoutRect views[4]) {
    const int n = gl_views_mode_count(mode);
    const int num = 8, den = n == 2 ? 3 : 6;
    int w = window_w, h = window_w * den / num;
    if (h > window_h) {
        h = window_h;
        w = window_h * num / den;
    }
    const int x = (window_w - w) / 2, y = (window_h - h) / 2;
    *area = GlLayoutRect{x, y, w, h};
    const int hw = w / 2, hh = h / 2;
    if (n == 2) {
        views[0] = GlLayoutRect{x, y, hw, h};
        views[1] = GlLayoutRect{x + hw, y, w - hw, h};
        return n;
    }
    views[0] = GlLayoutRect{x, y + hh, hw, h - hh};
    views[1] = GlLayoutRect{x + hw, y + hh, w - hw, h - hh};
    if (n == 3) {
        views[2] = GlLayoutRect{x + (w - hw) / 2, y, hw, hh};
    } else {
        views[2] = GlLayoutRect{x, y, hw, hh};
        views[3] = GlLayoutRect{x + hw, y, w - hw, hh};
    }
    return n;
}

void local_pair_present_shared(int* x, int* y, int* w, int* h) {
    if (g_gl_views.mode < 2 || render_pass_open() || !gl_ready() || g_gl_ctx.window == nullptr) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSizeInPixels(g_gl_ctx.window, &ww, &wh);
    if (*w < 1 || *h < 1 || *x < 0 || *y < 0 || *x + *w > ww || *y + *h > wh) return;
    glf.ActiveTexture(GL_TEXTURE0);
    if (s_shared_tex == 0 || s_shared_w != *w || s_shared_h != *h) {
        if (s_shared_tex != 0) glf.DeleteTextures(1, &s_shared_tex);
        s_shared_tex = make_tex(GL_RGBA8, *w, *h, GL_RGBA, GL_UNSIGNED_BYTE);
        s_shared_w = *w;
        s_shared_h = *h;
    }
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.BindTexture(GL_TEXTURE_2D, s_shared_tex);
    glf.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, *x, *y, *w, *h);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Disable(GL_SCISSOR_TEST);
    glcap_disable(GL_BLEND);
    glf.Viewport(0, 0, ww, wh);
    glf.ClearColor(0, 0, 0, 1);
    glf.Clear(GL_COLOR_BUFFER_BIT);
    GlLayoutRect area, views[4];
    const int n = local_layout(g_gl_views.mode, ww, wh, &area, views);
    const float tw = static_cast<float>(s_shared_w), th = static_cast<float>(s_shared_h);
    for (int i = 0; i < n; ++i) {
        present_target_quad(s_shared_tex, 0, 0, s_shared_w, s_shared_h, 0, views[i].x, views[i].y, views[i].w,
                            views[i].h, tw, th, 0, 0, 1);
    }
    *x = area.x;
    *y = area.y;
    *w = area.w;
    *h = area.h;
}

void local_views_release_gl(void) {
    if (s_shared_tex != 0 && glf.DeleteTextures) glf.DeleteTextures(1, &s_shared_tex);
    s_shared_tex = 0;
    s_shared_w = s_shared_h = 0;
}
