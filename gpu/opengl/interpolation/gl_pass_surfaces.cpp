// Surface and pass steps shared by start-up, dynamic resolution, render-pass snapshots and
// frame-generation surfaces.
#include "gpu/opengl/interpolation/gl_pass_surfaces.h"

#include <cstdio>
#include <cstdlib>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace {

struct Region {
    int x = 0, y = 0, w = 0, h = 0;
};
Region s_verify;

void drain_errors() {
    for (int i = 0; i < 64 && glf.GetError() != GL_NO_ERROR; ++i) {
    }
}

// Grows a caller's buffer to `bytes`; on failure it is released and left empty.
bool grow(void** buffer, size_t* capacity, size_t bytes) {
    if (*buffer != nullptr && *capacity >= bytes) return true;
    void* grown = std::realloc(*buffer, bytes);
    if (grown == nullptr) {
        std::free(*buffer);
        *buffer = nullptr;
        *capacity = 0;
        return false;
    }
    *buffer = grown;
    *capacity = bytes;
    return true;
}

}  // namespace

int hr_alloc_surface(int scale, GLuint* texture, GLuint* renderbuffer, GLuint* framebuffer) {
    *texture = *renderbuffer = *framebuffer = 0;
    if (scale < 1) return 0;
    const int w = 1024 * scale, h = 512 * scale;
    drain_errors();
    GLuint tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    GLuint rb = 0;
    glf.GenRenderbuffers(1, &rb);
    glf.BindRenderbuffer(GL_RENDERBUFFER, rb);
    glf.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glf.BindRenderbuffer(GL_RENDERBUFFER, 0);
    GLuint fbo = 0;
    bool ok = glf.GetError() == GL_NO_ERROR && make_fbo(&fbo, tex, rb);
    if (ok) {
        gl_bind_fb_redirect(GL_FRAMEBUFFER, fbo);
        glf.Disable(GL_SCISSOR_TEST);
        glf.StencilMask(0xFF);
        glf.ClearStencil(0);
        glf.ClearDepth(1.0);
        glf.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
        ok = glf.GetError() == GL_NO_ERROR;
    }
    if (!ok) {
        if (fbo != 0) glf.DeleteFramebuffers(1, &fbo);
        glf.DeleteRenderbuffers(1, &rb);
        glf.DeleteTextures(1, &tex);
        return 0;
    }
    *texture = tex;
    *renderbuffer = rb;
    *framebuffer = fbo;
    return 1;
}

void dyn_pass_begin(GLuint program, GLuint target, int x, int y, int w, int h, GLuint texture) {
    gl_bind_fb_redirect(GL_FRAMEBUFFER, target);
    glf.Viewport(x, y, w, h);
    glf.Disable(GL_SCISSOR_TEST);
    glcap_disable(GL_BLEND);
    glcap_disable(GL_STENCIL_TEST);
    glf.ColorMask(1, 1, 1, 1);
    glf.UseProgram(program);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, texture);
    glf.BindVertexArray(g_gl.empty_vao);
}

GLuint pass_wide_fbo_for(int key) { return wide_fbo_for_key(key, nullptr, nullptr); }

void pass_blit(GLuint source, GLuint target, int sx, int sy, int dx, int dy, int w, int h, GLbitfield mask) {
    hiw_flush_queue();
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, source);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, target);
    glf.BlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, mask, GL_NEAREST);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, 0);
}

void pass_verify_set_region(int x, int y, int w, int h) { s_verify = Region{x, y, w, h}; }

int pass_verify_read(uint8_t** colour, size_t* colour_capacity, uint16_t** words, size_t* words_capacity) {
    const Region r = s_verify;
    if (!gl_ready() || r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x + r.w > 1024 || r.y + r.h > 512 ||
        colour == nullptr || colour_capacity == nullptr ||
        words == nullptr || words_capacity == nullptr)
        return 0;
    const int s = g_gl_scale.internal_scale;
    const size_t colour_bytes = size_t(r.w) * s * size_t(r.h) * s * 4;
    const size_t word_bytes = size_t(r.w) * size_t(r.h) * 2;
    const bool colour_ok = grow(reinterpret_cast<void**>(colour), colour_capacity, colour_bytes);
    const bool words_ok = grow(reinterpret_cast<void**>(words), words_capacity, word_bytes);
    if (!colour_ok || !words_ok) return 0;
    hiw_flush_queue();
    gl_read_rect(g_gl.hr_fbo, r.x * s, r.y * s, r.w * s, r.h * s, GL_RGBA, GL_UNSIGNED_BYTE, *colour);
    gl_read_rect(g_gl.raw_fbo, r.x, r.y, r.w, r.h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, *words);
    return 1;
}
