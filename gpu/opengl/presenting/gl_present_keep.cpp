// The real frame that frame generation holds back: the composed window picture is kept in a
// window-sized surface instead of being swapped, and shown when its time comes.
#include "gpu/opengl/presenting/gl_present_keep.h"

#include <cstdio>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "platform/sdl/sdl3.h"

namespace {

struct KeepState {
    int requested = 0, holding = 0, generated = 0;
    GLuint tex = 0, fbo = 0;
    int w = 0, h = 0;
};
KeepState s_k;

void release() {
    if (s_k.fbo != 0) glf.DeleteFramebuffers(1, &s_k.fbo);
    if (s_k.tex != 0) glf.DeleteTextures(1, &s_k.tex);
    s_k.fbo = s_k.tex = 0;
    s_k.w = s_k.h = 0;
}

bool ensure(int w, int h) {
    if (s_k.fbo != 0 && s_k.w == w && s_k.h == h) return true;
    release();
    s_k.tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    glf.BindTexture(GL_TEXTURE_2D, s_k.tex);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glf.BindTexture(GL_TEXTURE_2D, 0);
    if (!make_fbo(&s_k.fbo, s_k.tex, 0)) {  // make_fbo prints the incomplete status
        release();
        return false;
    }
    s_k.w = w;
    s_k.h = h;
    return true;
}

}  // namespace

void present_keep_request(int on) { s_k.requested = on ? 1 : 0; }

int present_keep_capture(int window_w, int window_h) {
    if (!s_k.requested || window_w <= 0 || window_h <= 0) return 0;
    if (!ensure(window_w, window_h)) return 0;
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, s_k.fbo);
    glf.Disable(GL_SCISSOR_TEST);
    glf.BlitFramebuffer(0, 0, window_w, window_h, 0, 0, window_w, window_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    s_k.holding = 1;
    return 1;
}

int present_keep_holding(void) { return s_k.holding; }

int present_keep_show(void) {
    if (!s_k.holding) return 0;
    s_k.holding = 0;
    int w = 0, h = 0;
    if (g_gl_ctx.window != nullptr) SDL_GetWindowSizeInPixels(g_gl_ctx.window, &w, &h);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Disable(GL_SCISSOR_TEST);
    if (w != s_k.w || h != s_k.h) {
        glf.Viewport(0, 0, w, h);
        glf.ClearColor(0, 0, 0, 1);
        glf.Clear(GL_COLOR_BUFFER_BIT);
    }
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, s_k.fbo);
    glf.BlitFramebuffer(0, 0, s_k.w, s_k.h, 0, 0, s_k.w, s_k.h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    gl_present_serve_screenshots(w, h);
    gl_swap_now();
    return 1;
}

void present_keep_free(void) {
    if (g_gl_ctx.context != nullptr) release();
    s_k.holding = 0;
    s_k.requested = 0;
}

void present_generated_mark(int on) { s_k.generated = on ? 1 : 0; }
int present_generated_now(void) { return s_k.generated; }
