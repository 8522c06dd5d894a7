// Hold-frame present: the window copy of the last present, fitted by its own aspect, with the
// overlays, for the pause and wait loops.
#include "gpu/opengl/gl_present_hold.h"

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_local_views.h"
#include "gpu/opengl/gl_present_hooks.h"
#include "platform/sdl/sdl3.h"

int gl_renderer_present_hold_last(void) {
    gl_acquire("present_hold_last");
    if (!gl_ready() || g_gl_ctx.window == nullptr) return 0;
    // Only the window copy every present leaves behind is held here; a display picture is not.
    if (g_gl.hold_kind != 1 || g_gl.hold_tex == 0 || g_gl.hold_w <= 0 || g_gl.hold_h <= 0) return 0;
    int ww = 0, wh = 0;
    SDL_GetWindowSizeInPixels(g_gl_ctx.window, &ww, &wh);
    if (ww <= 0 || wh <= 0) return 0;
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Disable(GL_SCISSOR_TEST);
    glf.Viewport(0, 0, ww, wh);
    glf.ClearColor(0, 0, 0, 1);
    glf.Clear(GL_COLOR_BUFFER_BIT);
    const int w = g_gl.hold_w, h = g_gl.hold_h;
    const long long cross_picture = static_cast<long long>(w) * wh;
    const long long cross_window = static_cast<long long>(h) * ww;
    int x = 0, y = 0, dw = ww, dh = wh;
    if (cross_picture > cross_window) {  // relatively wider: bands above and below
        dh = static_cast<int>(static_cast<long long>(h) * ww / w);
        if (dh < 1) dh = 1;
        y = (wh - dh) / 2;
    } else if (cross_picture < cross_window) {  // relatively taller: bands left and right
        dw = static_cast<int>(static_cast<long long>(w) * wh / h);
        if (dw < 1) dw = 1;
        x = (ww - dw) / 2;
    }
    present_target_quad(g_gl.hold_tex, 0, 0, w, h, 0, x, y, dw, dh, static_cast<float>(w), static_cast<float>(h), 0, 0, 1);
    const GlPresentHooks& hooks = gl_present_hooks();
    if (hooks.latency_mark) hooks.latency_mark(2);
    gl_present_finish_interpolated(w, h, x, y, dw, dh);
    if (hooks.latency_mark) hooks.latency_mark(3);
    ++g_gl_present.performed;
    return 1;
}
