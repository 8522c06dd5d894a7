// Temporal interpolation: the two latest captures of the displayed picture, the blend of the pair
// at output times within each source interval, the flip tracking of the flip-aware source and the
// hold picture.
#include "gpu/opengl/interpolation/gl_interp_history.h"

#include <algorithm>
#include <cstdio>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/interpolation/gl_pass_dumps.h"
#include "gpu/opengl/interpolation/gl_pass_generations.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/presenting/gl_window_swap.h"
#include "gpu/widescreen/views/ws_openxr.h"
#include "platform/sdl/sdl3.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_clock.h"
#include "runtime/clock/vblank_clock.h"

namespace {

constexpr uint64_t kFrequency = 1000000000ull;  // the performance counter's ticks per second

struct History {
    int count = 0;
    int cap_w = 0, cap_h = 0, src_w = 0, src_h = 0;
    int disp_w = 0, disp_h = 0;  // the captured rectangle in display units
    int cur = 0, prev = 0;
    int key = -1, four3 = 0, wide = 0, linear = 0;
    int stamp_a = -1, stamp_b = -1;
    double blend0 = 0.0, blend1 = 1.0;
    int xr = 0;
    uint64_t duplicates = 0, captures = 0, pair_presents = 0, phases = 0;
    double present_ms_total = 0.0, present_ms_avg = 0.0;
    uint64_t waited = 0;
    uint64_t cadence_at = 0, cadence_captures = 0, cadence_presents = 0;
};
History s_h;
GLuint s_scratch_fbo = 0;

struct BlendUniforms {
    GLuint prog = 0;
    GLint prev = -1, curr = -1, alpha = -1, mode = -1, gamma = -1, uv = -1;
    GLint scanline = -1, strength = -1, lines = -1, scale = -1;
};
BlendUniforms s_bu;

void xr_check() {
    const int xr = psx_openxr_session_active() ? 1 : 0;
    if (xr != s_h.xr) {
        interp_history_reset();
        s_h.xr = xr;
    }
}

void window_size(int* w, int* h) {
    *w = *h = 0;
    if (g_gl_ctx.window != nullptr) SDL_GetWindowSizeInPixels(g_gl_ctx.window, w, h);
}

// The capture (*cw, *ch) and source (*sw, *sh) sizes of a display rectangle held at scale `s`.
void capture_size(int s, int w, int h, int four3, int* cw, int* ch, int* sw, int* sh) {
    *sw = *cw = w * s;
    *sh = *ch = h * s;
    int ww = 0, wh = 0;
    window_size(&ww, &wh);
    if (!g_gl_scale.hires_window || ww <= 0 || wh <= 0) return;
    const InterpFit f = interp_fit(ww, wh, four3);
    if (f.w > 0 && f.h > 0 && int64_t(f.w) * f.h < int64_t(*sw) * *sh) {
        *cw = f.w;
        *ch = f.h;
    }
}

// Copies the rectangle (display units; the framebuffer holds it at scale `s`) into the texture of
// size (cw, ch).
void copy_rect(GLuint fbo, int s, GLuint tex, int x, int y, int sw, int sh, int cw, int ch, int linear) {
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, fbo);
    if (cw == sw && ch == sh) {
        glf.ActiveTexture(GL_TEXTURE0);
        glf.BindTexture(GL_TEXTURE_2D, tex);
        glf.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x * s, y * s, sw, sh);
    } else {
        if (s_scratch_fbo == 0) glf.GenFramebuffers(1, &s_scratch_fbo);
        gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, s_scratch_fbo);
        glf.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
        glf.BlitFramebuffer(x * s, y * s, x * s + sw, y * s + sh, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT,
                            linear ? GL_LINEAR : GL_NEAREST);
    }
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
}

void blend_uniforms() {
    if (s_bu.prog == g_gl.interp_prog) return;
    const GLuint p = g_gl.interp_prog;
    s_bu = BlendUniforms{p,
                         glf.GetUniformLocation(p, "u_prev"),
                         glf.GetUniformLocation(p, "u_curr"),
                         glf.GetUniformLocation(p, "u_alpha"),
                         glf.GetUniformLocation(p, "u_blend_mode"),
                         glf.GetUniformLocation(p, "u_gamma"),
                         glf.GetUniformLocation(p, "u_uv_rect"),
                         glf.GetUniformLocation(p, "u_scanline"),
                         glf.GetUniformLocation(p, "u_scanline_strength"),
                         glf.GetUniformLocation(p, "u_scanline_lines"),
                         glf.GetUniformLocation(p, "u_scanline_scale")};
}

void bind_capture(int unit, GLuint tex, int linear) {
    glf.ActiveTexture(GL_TEXTURE0 + unit);
    glf.BindTexture(GL_TEXTURE_2D, tex);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// The hold texture at the size (at least 1 x 1), re-made only when the size changes.
void hold_ensure_tex(int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    if (g_gl.hold_image_tex != 0 && g_gl.hold_image_w == w && g_gl.hold_image_h == h) return;
    if (g_gl.hold_image_tex != 0) glf.DeleteTextures(1, &g_gl.hold_image_tex);
    glf.ActiveTexture(GL_TEXTURE0);
    g_gl.hold_image_tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    g_gl.hold_image_w = w;
    g_gl.hold_image_h = h;
}

void cadence_note() {
    const uint64_t now = psx_host_performance_counter();
    if (s_h.cadence_at == 0) {
        s_h.cadence_at = now;
        s_h.cadence_captures = s_h.captures;
        s_h.cadence_presents = s_h.pair_presents;
        return;
    }
    const double seconds = double(now - s_h.cadence_at) / double(kFrequency);
    if (seconds < 5.0) return;
    std::printf("psxzorv: GL temporal-blend cadence: %.2f captures/s, %.2f presents/s (single context)\n",
                double(s_h.captures - s_h.cadence_captures) / seconds,
                double(s_h.pair_presents - s_h.cadence_presents) / seconds);
    s_h.cadence_at = now;
    s_h.cadence_captures = s_h.captures;
    s_h.cadence_presents = s_h.pair_presents;
}

}  // namespace

InterpFit interp_fit(int window_w, int window_h, int four3) {
    int a = 4, b = 3;
    if (!four3) {
        a = gl_renderer_settings().aspect_w;
        b = gl_renderer_settings().aspect_h;
    }
    if (a <= 0 || b <= 0) return InterpFit{0, 0, 0, 0};
    int w = window_w, h = b * window_w / a;
    if (int64_t(window_w) * b > int64_t(window_h) * a) {
        w = a * window_h / b;
        h = window_h;
    }
    return InterpFit{(window_w - w) / 2, (window_h - h) / 2, w, h};
}

void interp_flip_vblank(int fresh, double* start, double* end) {
    const GlPresentHooks& hooks = gl_present_hooks();
    float phase = 0.0f, next = 1.0f;
    if (hooks.interp_flip_vblank) hooks.interp_flip_vblank(fresh, &phase, &next);
    *start = phase;
    *end = next;
}

void interp_history_reset(void) {
    const History old = s_h;
    s_h = History{};
    s_h.xr = old.xr;
    s_h.duplicates = old.duplicates;
    s_h.captures = old.captures;
    s_h.pair_presents = old.pair_presents;
    s_h.phases = old.phases;
    const GlPresentHooks& hooks = gl_present_hooks();
    if (hooks.interp_schedule_reset) hooks.interp_schedule_reset();
    if (hooks.interp_flip_reset) hooks.interp_flip_reset();
    pass_generations_reset();
}

void interp_release_gl(void) {
    if (s_scratch_fbo != 0 && g_gl_ctx.context != nullptr && glf.DeleteFramebuffers != nullptr)
        glf.DeleteFramebuffers(1, &s_scratch_fbo);
    s_scratch_fbo = 0;
    s_bu = BlendUniforms{};
    pass_generations_release_gl();
    interp_history_reset();
}

GlInterpHistoryDiag interp_history_diag(void) {
    const GlPresentHooks& hooks = gl_present_hooks();
    const uint32_t interval = hooks.interp_flip_interval ? hooks.interp_flip_interval() : 1;
    return GlInterpHistoryDiag{static_cast<uint32_t>(s_h.count), s_h.pair_presents, static_cast<int32_t>(interval),
                               s_h.captures, s_h.duplicates};
}

int interp_capture(GLuint framebuffer, int scale, int x, int y, int w, int h, int linear, int four3, int wide,
                   int key, int stamp_a, int stamp_b, int force) {
    const GlInterpolationSettings& in = gl_interpolation_settings();
    if (!in.enabled || in.suspended || !gl_ready()) return 0;
    xr_check();
    if (s_h.xr || w <= 0 || h <= 0 || framebuffer == 0 || scale < 1) return 0;
    int cw = 0, ch = 0, sw = 0, sh = 0;
    capture_size(scale, w, h, four3, &cw, &ch, &sw, &sh);
    const bool reset = cw != s_h.cap_w || ch != s_h.cap_h || sw != s_h.src_w || sh != s_h.src_h ||
                       key != s_h.key || (four3 ? 1 : 0) != s_h.four3 || (wide ? 1 : 0) != s_h.wide;
    if (in.flip_aware) {
        const bool fresh = stamp_a != s_h.stamp_a || stamp_b != s_h.stamp_b || reset || s_h.count == 0 || force;
        s_h.stamp_a = stamp_a;
        s_h.stamp_b = stamp_b;
        interp_flip_vblank(fresh, &s_h.blend0, &s_h.blend1);
        if (!fresh) {
            ++s_h.duplicates;
            return 1;
        }
        const PassGenerationFrame frame{psx_get_cycle_count(), g_psx_vblank_cycles, stamp_a, stamp_b,
                                        {uint32_t(key), uint32_t(w), uint32_t(h)}};
        pass_generation_choose(frame);
    } else {
        s_h.blend0 = 0.0;
        s_h.blend1 = 1.0;
    }
    if (reset) {
        s_h.count = 0;
        s_h.cap_w = cw;
        s_h.cap_h = ch;
        s_h.src_w = sw;
        s_h.src_h = sh;
        s_h.key = key;
        glf.ActiveTexture(GL_TEXTURE0);
        for (GLuint& t : g_gl.interp_tex) {
            if (t != 0) glf.DeleteTextures(1, &t);
            t = make_tex(GL_RGBA8, cw, ch, GL_RGBA, GL_UNSIGNED_BYTE);
        }
    }
    const int target = s_h.count == 0 ? 0 : (s_h.count == 1 ? (s_h.cur == 0 ? 1 : 0) : s_h.prev);
    copy_rect(framebuffer, scale, g_gl.interp_tex[target], x, y, sw, sh, cw, ch, linear);
    if (s_h.count > 0) s_h.prev = s_h.cur;
    s_h.cur = target;
    s_h.count = s_h.count == 0 ? 1 : 2;
    s_h.linear = linear ? 1 : 0;
    s_h.four3 = four3 ? 1 : 0;
    s_h.wide = wide ? 1 : 0;
    s_h.key = key;
    s_h.disp_w = w;
    s_h.disp_h = h;
    ++s_h.captures;
    return 2;
}

InterpTotals interp_totals(void) { return InterpTotals{s_h.waited, s_h.present_ms_total, s_h.present_ms_avg, s_h.phases}; }

InterpCaptureInfo interp_capture_info(void) {
    return InterpCaptureInfo{s_h.count,    s_h.cap_w,  s_h.cap_h,  s_h.key, s_h.stamp_a,
                             s_h.stamp_b, s_h.disp_w, s_h.disp_h, s_h.wide};
}

void hold_publish_interpolated(int mode, GLuint framebuffer, int scale, int x, int y, int w, int h, int four3,
                               int linear) {
    if (!gl_ready()) return;
    if (mode == 2 && s_h.count > 0) {
        g_gl.hold_pic = g_gl.interp_tex[s_h.cur];
        g_gl.hold_kind = 2;
        g_gl.hold_w = s_h.cap_w;
        g_gl.hold_h = s_h.cap_h;
    } else {
        const int s = std::max(scale, 1);
        int cw = 0, ch = 0, sw = 0, sh = 0;
        capture_size(s, std::max(w, 1), std::max(h, 1), four3, &cw, &ch, &sw, &sh);
        hold_ensure_tex(cw, ch);
        copy_rect(framebuffer, s, g_gl.hold_image_tex, x, y, sw, sh, cw, ch, linear && (cw != sw || ch != sh));
        g_gl.hold_pic = g_gl.hold_image_tex;
        g_gl.hold_kind = 2;
        g_gl.hold_w = cw;
        g_gl.hold_h = ch;
    }
    g_gl.hold_four3 = four3 ? 1 : 0;
    g_gl.hold_linear = linear ? 1 : 0;
}

int interp_present_pair(float fraction, GLuint previous, GLuint current, int blend_mode) {
    const GlInterpolationSettings& in = gl_interpolation_settings();
    if (!in.enabled || in.suspended || !gl_ready()) return 0;
    xr_check();
    if (s_h.xr || s_h.count == 0) return 0;
    const uint64_t start = psx_host_performance_counter();
    int ww = 0, wh = 0;
    window_size(&ww, &wh);
    const InterpFit f = interp_fit(ww, wh, s_h.four3);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Disable(GL_SCISSOR_TEST);
    glcap_disable(GL_BLEND);
    glcap_disable(GL_STENCIL_TEST);
    glf.Viewport(0, 0, ww, wh);
    if (!(f.x == 0 && f.y == 0 && f.w == ww && f.h == wh)) {
        glf.ClearColor(0, 0, 0, 1);
        glf.Clear(GL_COLOR_BUFFER_BIT);
    }
    present_bezel(ww, wh, f.x, f.y, f.w, f.h);
    blend_uniforms();
    const GlRendererSettings& s = gl_renderer_settings();
    glf.Viewport(f.x, f.y, f.w, f.h);
    glf.UseProgram(g_gl.interp_prog);
    bind_capture(0, previous, s_h.linear);
    bind_capture(1, current, s_h.linear);
    glf.Uniform1i(s_bu.prev, 0);
    glf.Uniform1i(s_bu.curr, 1);
    glf.Uniform1f(s_bu.alpha, fraction);
    glf.Uniform1i(s_bu.mode, blend_mode == 1 ? 1 : 0);
    glf.Uniform1f(s_bu.gamma, s.post_gamma);
    glf.Uniform4f(s_bu.uv, 0.0f, 0.0f, 1.0f, 1.0f);
    glf.Uniform1i(s_bu.scanline, s.scanlines && s_h.src_h > 0 ? 1 : 0);
    glf.Uniform1f(s_bu.strength, s.scanline_strength);
    glf.Uniform1f(s_bu.lines, static_cast<float>(s_h.src_h));
    glf.Uniform1f(s_bu.scale, s_h.src_h > 0 ? f.h / static_cast<float>(s_h.src_h) : 1.0f);
    glf.BindVertexArray(g_gl.empty_vao);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    glf.ActiveTexture(GL_TEXTURE1);
    glf.BindTexture(GL_TEXTURE_2D, 0);
    glf.ActiveTexture(GL_TEXTURE0);
    gl_present_finish_interpolated(s_h.src_w, s_h.src_h, f.x, f.y, f.w, f.h);
    ++s_h.pair_presents;
    const uint64_t ns = psx_host_performance_counter() - start;
    gl_swap_ledger_pair_present(ns);
    const double ms = double(ns) * 1000.0 / double(kFrequency);
    s_h.present_ms_total += ms;
    s_h.present_ms_avg = s_h.pair_presents == 1 ? ms : 0.75 * s_h.present_ms_avg + 0.25 * ms;
    return 1;
}

void interp_present_source_interval(void) {
    const GlInterpolationSettings& in = gl_interpolation_settings();
    const GlPresentHooks& hooks = gl_present_hooks();
    if (hooks.interp_schedule_begin == nullptr || hooks.interp_schedule_next == nullptr) return;
    if (!hooks.interp_schedule_begin(psx_host_performance_counter(), kFrequency, in.guest_hz, in.present_hz,
                                     s_h.blend0, s_h.blend1))
        return;
    ++s_h.phases;
    if (hooks.interp_schedule_end && in.guest_hz > 0.0) {
        const uint64_t period = uint64_t(double(kFrequency) / in.guest_hz);
        const uint64_t end = hooks.interp_schedule_end();
        if (pass_generation_activate(end > period ? end - period : 0, period)) {
            const PassGeneration& g = *pass_generation_record(pass_generation_active());
            // A generation made before its flip was shown still waits for the real picture.
            if (!g.flip_shown && g.picture_count > 0) pass_capture_into(g.pictures[0], g);
            pass_dump_generation(g);
        }
    }
    uint64_t at = 0;
    float fraction = 0.0f;
    while (hooks.interp_schedule_next(psx_host_performance_counter(), &at, &fraction)) {
        s_h.waited += gl_swap_ledger_wait(psx_host_wait_until(at, kFrequency, kFrequency));
        if (hooks.latency_mark) hooks.latency_mark(2);
        const GLuint cur = g_gl.interp_tex[s_h.cur];
        const GLuint prev = s_h.count == 2 ? g_gl.interp_tex[s_h.prev] : cur;
        const int mode = in.change_adaptive ? 1 : 0;
        if (!pass_gen_present(at)) interp_present_pair(in.hold_mode ? 1.0f : fraction, prev, cur, mode);
        if (hooks.latency_mark) hooks.latency_mark(3);
    }
    if (hooks.interp_schedule_end)
        s_h.waited += gl_swap_ledger_wait(psx_host_wait_until(hooks.interp_schedule_end(), kFrequency, kFrequency));
    if (in.diag) cadence_note();
}
