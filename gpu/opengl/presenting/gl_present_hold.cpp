// Hold-frame present: the last picture (a window copy or a display picture) fitted into the window
// and shown again with the overlays, for the pause and wait loops.
#include "gpu/opengl/presenting/gl_present_hold.h"

#include <algorithm>

#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/presenting/gl_local_views.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/gl_settings.h"
#include "platform/sdl/sdl3.h"

GlLayoutRect hold_fit(int kind, int w, int h, int four3, int aw, int ah, int window_w, int window_h) {
    GlLayoutRect r{0, 0, window_w, window_h};
    if (kind == 1) {
        const long long cross_picture = static_cast<long long>(w) * window_h;
        const long long cross_window = static_cast<long long>(h) * window_w;
        if (cross_picture > cross_window) {  // relatively wider: bands above and below
            r.h = std::max(1, static_cast<int>(static_cast<long long>(h) * window_w / w));
            r.y = (window_h - r.h) / 2;
        } else if (cross_picture < cross_window) {  // relatively taller: bands left and right
            r.w = std::max(1, static_cast<int>(static_cast<long long>(w) * window_h / h));
            r.x = (window_w - r.w) / 2;
        }
        return r;
    }
    if (four3) {
        aw = 4;
        ah = 3;
    }
    r.h = window_w * ah / aw;
    if (r.h > window_h) {
        r.h = window_h;
        r.w = window_h * aw / ah;
    }
    r.x = (window_w - r.w) / 2;
    r.y = (window_h - r.h) / 2;
    return r;
}

int gl_renderer_present_hold_last(void) {
    gl_acquire("present_hold_last");
    if (!gl_ready() || g_gl_ctx.window == nullptr) return 0;
    const int kind = g_gl.hold_kind;
    const GLuint tex = kind == 1 ? g_gl.hold_tex : g_gl.hold_pic;
    const int w = g_gl.hold_w, h = g_gl.hold_h;
    if (kind == 0 || tex == 0 || w <= 0 || h <= 0) return 0;
    int ww = 0, wh = 0;
    SDL_GetWindowSizeInPixels(g_gl_ctx.window, &ww, &wh);
    if (ww <= 0 || wh <= 0) return 0;
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Disable(GL_SCISSOR_TEST);
    glf.Viewport(0, 0, ww, wh);
    glf.ClearColor(0, 0, 0, 1);
    glf.Clear(GL_COLOR_BUFFER_BIT);
    const GlRendererSettings& s = gl_renderer_settings();
    GlLayoutRect r = hold_fit(kind, w, h, g_gl.hold_four3, s.aspect_w, s.aspect_h, ww, wh);
    const float tw = static_cast<float>(w), th = static_cast<float>(h);
    if (kind == 1) {
        present_target_quad(tex, 0, 0, w, h, 0, r.x, r.y, r.w, r.h, tw, th, 0, 0, 1);
    } else {
        present_target_quad(tex, 0, 0, w, h, g_gl.hold_linear, r.x, r.y, r.w, r.h, tw, th, 1, 1, 1);
        local_pair_present_shared(&r.x, &r.y, &r.w, &r.h);
        hold_capture_drawable();
    }
    gpu_timeline_note(6, 4, 0);
    const GlPresentHooks& hooks = gl_present_hooks();
    if (hooks.latency_mark) hooks.latency_mark(2);
    gl_swap_with_osd();
    if (hooks.latency_mark) hooks.latency_mark(3);
    ++g_gl_present.performed;
    return 1;
}
