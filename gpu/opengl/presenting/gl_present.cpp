// Present of the displayed picture: VRAM areas, the wide surface, CPU images (or their HD movie
// replacements) and blank frames, the skip test, window fitting, the changed-cell map, the hold
// frame, the present ring, overlays, screenshots and the swap.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gpu/display.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/hd_textures/movies/fmv_hd.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interp_history.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/presenting/gl_local_views.h"
#include "gpu/opengl/presenting/gl_present_views.h"
#include "gpu/opengl/presenting/gl_present_xr.h"
#include "gpu/opengl/render_passes/gl_openxr_entries.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/presenting/gl_present_hooks.h"
#include "gpu/opengl/presenting/gl_present_keep.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/presenting/gl_present_timing.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/render_thread/gl_rt_backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/opengl/presenting/host_hud_draw.h"
#include "gpu/opengl/presenting/host_overlay_draw.h"
#include "platform/sdl/sdl3.h"
#include "runtime/env_switch.h"

namespace {

constexpr uint32_t kSitePresent = 0x0701;

thread_local GlPresentHooks s_hooks{};  // per thread: the render thread presents with its own

struct Fit {
    int x, y, w, h;
};

struct Burst {
    int read = 0;
    int length = 0;
    int generated_only = 0;
    int frames = 0;
    int window_w = 0, window_h = 0;
    char path[512] = {};
    std::vector<std::vector<uint8_t>> rgb;  // bottom row first
    std::vector<unsigned long long> counters;
    std::vector<char> kinds;  // 'g' generated, 'r' real
};
Burst s_burst;

struct Probe {
    int read = 0;
    int on = 0;
};
Probe s_probe;

GlPresentRecord s_pres_ring[GL_PRESENT_RING];
uint64_t s_pres_total = 0;

void window_size(int* w, int* h) {
    *w = *h = 0;
    if (g_gl_ctx.window != nullptr) SDL_GetWindowSizeInPixels(g_gl_ctx.window, w, h);
}

// The picture never grows past its aspect: a window a fraction of a row short of it is pillarboxed,
// as the software present's letterbox does.
Fit fit_aspect(int window_w, int window_h, int num, int den) {
    int w = window_w, h = window_w * den / num;
    if (int64_t(window_w) * den > int64_t(window_h) * num) {
        h = window_h;
        w = window_h * num / den;
    }
    return Fit{(window_w - w) / 2, (window_h - h) / 2, w, h};
}

// Where the displayed columns [x, x + w) are read from: a high-resolution window tile at the internal
// scale, else the scaled VRAM surface (at 1x when the window cannot hold them).
struct PresentSource {
    GLuint tex, fbo;
    int x0, columns, scale;
};

PresentSource present_source(int x, int w) {
    if (g_gl_scale.hires_window) {
        if (const HiwTile* t = hiw_ensure(x, x + w))
            return {t->tex, t->fbo, t->x0, t->x1 - t->x0, g_gl_scale.internal_scale};
        return {g_gl.hr_tex, g_gl.hr_fbo, 0, 1024, g_gl_scale.surface_scale};
    }
    return {g_gl.hr_tex, g_gl.hr_fbo, 0, 1024, g_gl_scale.internal_scale};
}

Fit fit_picture(int window_w, int window_h, int force_43) {
    const GlRendererSettings& s = gl_renderer_settings();
    if (force_43) return fit_aspect(window_w, window_h, 4, 3);
    return fit_aspect(window_w, window_h, std::max(s.aspect_w, 1), std::max(s.aspect_h, 1));
}

void clear_window() {
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Disable(GL_SCISSOR_TEST);
    int w = 0, h = 0;
    window_size(&w, &h);
    glf.Viewport(0, 0, w, h);
    glf.ClearColor(0, 0, 0, 1);
    glf.Clear(GL_COLOR_BUFFER_BIT);
}

void countdown_step() {
    if (g_gl_present.countdown > 0) --g_gl_present.countdown;
}

bool area_dirty(int x, int y, int w, int h) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w - 1, 1023), y1 = std::min(y + h - 1, 511);
    if (x1 < x0 || y1 < y0) return false;
    uint64_t mask = 0;
    for (int c = x0 >> 4; c <= x1 >> 4; ++c) mask |= 1ull << c;
    for (int r = y0 >> 4; r <= y1 >> 4; ++r)
        if (g_gl_present.cells[r] & mask) return true;
    return false;
}

// The skip test of the VRAM (state word 0) and wide (1) presents: an unchanged present of the same
// area is skipped, counted and noted, unless the overlays, vsync or interpolation need the frame.
bool present_skipped(int word, int x, int y, int w, int h, bool dirty) {
    const bool same = g_gl_present.countdown == 0 && g_gl_present.state_word == word && g_gl_present.last_x == x &&
                      g_gl_present.last_y == y && g_gl_present.last_w == w && g_gl_present.last_h == h;
    if (!same || dirty || (s_hooks.present_forced && s_hooks.present_forced()) ||
        gl_renderer_interpolation_owns_cadence())
        return false;
    ++g_gl_present.skipped;
    gpu_timeline_note(7, word == 0 ? 2 : 1, static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 16);
    gl_perf_present_enter();
    gl_perf_present_exit(0);
    return true;
}

// The RGB pixel at (x, y) of the read framebuffer.
void read_pixel(GLuint framebuffer, int x, int y, uint8_t* r, uint8_t* g, uint8_t* b) {
    uint8_t px[3] = {0, 0, 0};
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, framebuffer);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 1);
    glf.ReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    *r = px[0];
    *g = px[1];
    *b = px[2];
}

// The probe's part of a ring record: the GL error, the window pixel at the viewport's centre and,
// for a VRAM present, the scaled surface's pixel at the source's centre.
void probe_fill(GlPresentRecord* rec) {
    rec->gl_error = static_cast<uint16_t>(glf.GetError());
    if (rec->view_w > 0 && rec->view_h > 0)
        read_pixel(0, rec->view_x + rec->view_w / 2, rec->view_y + rec->view_h / 2, &rec->r, &rec->g, &rec->b);
    if (rec->type == 0 && rec->src_w > 0 && rec->src_h > 0) {
        const int s = g_gl_scale.surface_scale;
        read_pixel(g_gl.hr_fbo, (rec->src_x + rec->src_w / 2) * s, (rec->src_y + rec->src_h / 2) * s, &rec->vram_r,
                   &rec->vram_g, &rec->vram_b);
        rec->vram_read = 1;
    }
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
}

// The common end of every present: post-processing, the published geometry, the last viewport and
// one present-ring record.
void pres_record(int type, int sx, int sy, int sw, int sh, int vx, int vy, int vw, int vh) {
    int ww = 0, wh = 0;
    window_size(&ww, &wh);
    if ((type <= 1 || type == 4) && postfx_wanted()) postfx_present(type != 4, 1, vx, vy, vw, vh);
    if (type != 5) local_pair_present_shared(&vx, &vy, &vw, &vh);
    if (s_hooks.telemetry_compose)
        s_hooks.telemetry_compose(2, static_cast<uint32_t>(g_gl_scale.internal_scale), static_cast<uint32_t>(sw),
                                  static_cast<uint32_t>(sh), static_cast<uint32_t>(ww), static_cast<uint32_t>(wh),
                                  static_cast<uint32_t>(vw), static_cast<uint32_t>(vh));
    g_gl_present.viewport_x = vx;
    g_gl_present.viewport_y = vy;
    g_gl_present.viewport_w = vw;
    g_gl_present.viewport_h = vh;
    g_gl_present.xr_ready = type <= 3 && gl_openxr_native_surface(nullptr) ? 1 : 0;
    if (!s_probe.read) gl_present_probe_configure(env_switch_text("PSX_GL_PRESENT_PROBE"));
    GlPresentRecord& rec = s_pres_ring[s_pres_total & (GL_PRESENT_RING - 1)];
    rec = GlPresentRecord{};
    rec.frame = static_cast<uint32_t>(gpu_frame_count());
    rec.ticks_ms = SDL_GetTicks();
    rec.type = static_cast<uint8_t>(type);
    rec.src_x = static_cast<int16_t>(sx);
    rec.src_y = static_cast<int16_t>(sy);
    rec.src_w = static_cast<int16_t>(sw);
    rec.src_h = static_cast<int16_t>(sh);
    rec.view_x = static_cast<int16_t>(vx);
    rec.view_y = static_cast<int16_t>(vy);
    rec.view_w = static_cast<int16_t>(vw);
    rec.view_h = static_cast<int16_t>(vh);
    if (s_probe.on) probe_fill(&rec);
    ++s_pres_total;
}

}  // namespace

void hold_capture_drawable(void) {
    int w = 0, h = 0;
    window_size(&w, &h);
    if (!gl_ready() || w <= 0 || h <= 0) return;
    glf.ActiveTexture(GL_TEXTURE0);
    if (g_gl.hold_tex == 0 || g_gl.hold_w != w || g_gl.hold_h != h) {
        if (g_gl.hold_tex != 0) glf.DeleteTextures(1, &g_gl.hold_tex);
        g_gl.hold_tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    }
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    glf.BindTexture(GL_TEXTURE_2D, g_gl.hold_tex);
    glf.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    g_gl.hold_kind = 1;
    g_gl.hold_w = w;
    g_gl.hold_h = h;
    g_gl.hold_four3 = 0;
    g_gl.hold_linear = 0;
}

namespace {

// The window's RGB pixels, top row first.
std::vector<uint8_t> read_window_rgb(int w, int h) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    gl_read_rgb_top_down(0, 0, 0, w, h, rgb.data());
    return rgb;
}

int write_png(const char* path, const std::vector<uint8_t>& top_down, int w, int h) {
    if (s_hooks.shot_write == nullptr) return 0;
    return s_hooks.shot_write(path, top_down.data(), w, h);
}

// The render thread's frames executed so far; 0 without the render thread.
unsigned long long render_frame_counter() {
    if (!rt_running()) return 0;
    RenderThreadStats stats{};
    rt_get_stats(&stats);
    return stats.frames_consumed;
}

void burst_read_env() {
    if (s_burst.read) return;
    gl_present_burst_configure(env_switch_text("PSX_PRESENT_SHOT_BURST"), env_switch_text("PSX_PRESENT_SHOT_GENERATED"));
}

void burst_finish() {
    int ok = s_burst.frames == s_burst.length ? 1 : 0;
    for (int i = 0; i < s_burst.frames; ++i) {
        char name[600];
        std::snprintf(name, sizeof name, "%s_%02d_%c_f%llu.png", s_burst.path, i, s_burst.kinds[i], s_burst.counters[i]);
        if (!write_png(name, s_burst.rgb[i], s_burst.window_w, s_burst.window_h)) ok = 0;
    }
    s_burst.rgb.clear();
    s_burst.counters.clear();
    s_burst.kinds.clear();
    s_burst.frames = 0;
    if (s_hooks.shot_done) s_hooks.shot_done(ok);
}

// The player's screenshot: the picture, read before anything is drawn over it.
void serve_picture_screenshot(int w, int h) {
    burst_read_env();
    if (w <= 0 || h <= 0 || s_burst.length > 0 || s_burst.generated_only || s_hooks.shot_take == nullptr ||
        s_hooks.shot_picture_pending == nullptr || s_hooks.shot_picture_pending() == 0) {
        return;
    }
    char path[512];
    if (!s_hooks.shot_take(path, sizeof path)) return;
    const int ok = write_png(path, read_window_rgb(w, h), w, h);
    if (s_hooks.shot_done) s_hooks.shot_done(ok);
}

void serve_screenshots(int w, int h) {
    burst_read_env();
    if (w <= 0 || h <= 0) return;
    if (s_burst.length > 0) {
        if (s_burst.frames > 0) {
            if (w != s_burst.window_w || h != s_burst.window_h) {
                burst_finish();
                return;
            }
        } else {
            if (s_hooks.shot_take == nullptr || !s_hooks.shot_take(s_burst.path, sizeof s_burst.path)) return;
            s_burst.window_w = w;
            s_burst.window_h = h;
        }
        s_burst.rgb.push_back(read_window_rgb(w, h));
        s_burst.counters.push_back(render_frame_counter());
        s_burst.kinds.push_back(present_generated_now() ? 'g' : 'r');
        ++s_burst.frames;
        if (s_burst.frames >= s_burst.length) burst_finish();
        return;
    }
    // With PSX_PRESENT_SHOT_GENERATED a single screenshot waits for a generated frame.
    if ((s_burst.generated_only && !present_generated_now()) || s_hooks.shot_take == nullptr) return;
    char path[512];
    if (!s_hooks.shot_take(path, sizeof path)) return;
    const int ok = write_png(path, read_window_rgb(w, h), w, h);
    if (s_hooks.shot_done) s_hooks.shot_done(ok);
}

// Over the picture, in this order: on-screen messages at the top left, the volume bar at the right
// edge, the rewind strip sliding up from the bottom across the whole width, the host menu over the
// whole window and the recording badge at the top right. Messages, volume and badge are scaled by
// o = window height / 480 (1..8) with a margin of 8 o.
void draw_overlays(int w, int h) {
    if (s_hooks.overlay_image == nullptr || g_gl.present_prog == 0) return;
    const int o = std::clamp(h / 480, 1, 8), m = 8 * o;
    const int order[5] = {kOverlayMessages, kOverlayVolume, kOverlayRewind, kOverlayHostMenu, kOverlayRecording};
    for (const int which : order) {
        const uint32_t* px = nullptr;
        int iw = 0, ih = 0;
        if (!s_hooks.overlay_image(which, &px, &iw, &ih) || px == nullptr || iw <= 0 || ih <= 0) continue;
        int x = m, y = m, tw = iw * o, th = ih * o;
        if (which == kOverlayRewind) {
            const float slide = s_hooks.rewind_slide ? s_hooks.rewind_slide() : 0.0f;
            tw = w;
            th = static_cast<int64_t>(ih) * h < 3840 ? ih : static_cast<int>(static_cast<int64_t>(ih) * h / 480);
            x = 0;
            y = h - static_cast<int>(std::lround(slide * static_cast<float>(th)));
        } else if (which == kOverlayHostMenu) {
            x = y = 0;
            tw = w;
            th = h;
        } else if (which != kOverlayMessages) {
            x = w - tw - m > 0 ? w - tw - m : m;
            if (which == kOverlayVolume) y = (h - th) / 2 > 0 ? (h - th) / 2 : m;
        }
        gl_draw_osd_image(reinterpret_cast<const uint8_t*>(px), iw, ih, tw, th, x, y, w, h);
    }
}

// With the native surface on, the picture just presented is also shown in XR: a quad at the
// setting's distance and width, of the viewport's aspect, filled from the window by the XR layer's
// end. Without an XR runtime the layer opens no frame, so nothing more happens.
void submit_native_surface(int window_w, int window_h) {
    GlPresentState& p = g_gl_present;
    const bool ready = p.xr_ready != 0;
    p.xr_ready = 0;
    const bool inside = p.viewport_w > 0 && p.viewport_h > 0 && p.viewport_x >= 0 && p.viewport_y >= 0 &&
                        p.viewport_x + p.viewport_w <= window_w && p.viewport_y + p.viewport_h <= window_h;
    GlXrNativeSurface native{};
    if (!ready || render_pass_open() || !inside || !gl_openxr_native_surface(&native)) return;
    if (!psx_openxr_begin(native.frame, 512, 240)) return;
    const double height = native.width * p.viewport_h / p.viewport_w;
    if (psx_openxr_quad(native.distance, native.width, height)) {
        psx_openxr_native_metadata(gpu_frame_count());
        psx_openxr_end(1, openxr_copy_native);
    } else {
        psx_openxr_end(0, nullptr);
    }
}

}  // namespace

void gl_swap_with_osd(void) {
    int w = 0, h = 0;
    window_size(&w, &h);
    submit_native_surface(w, h);
    serve_picture_screenshot(w, h);
    if (w > 0 && h > 0) draw_overlays(w, h);
    psx_host_hud_draw(w, h);
    psx_host_overlay_draw(w, h);
    if (s_hooks.present_done) s_hooks.present_done();
    // A real frame held back by frame generation is kept here; its screenshots are served when
    // it is shown, so that bursts follow the order of the pictures on screen.
    if (present_keep_capture(w, h)) return;
    serve_screenshots(w, h);
    gl_swap_now();
}

void gl_present_serve_screenshots(int window_w, int window_h) { serve_screenshots(window_w, window_h); }

void gl_present_generated(GLuint texture, int columns, int scale, int x, int y, int w, int h, int smooth,
                          int force_43) {
    int ww = 0, wh = 0;
    window_size(&ww, &wh);
    const Fit f = fit_picture(ww, wh, force_43);
    if (!(f.x == 0 && f.y == 0 && f.w == ww && f.h == wh)) clear_window();
    present_bezel(ww, wh, f.x, f.y, f.w, f.h);
    present_target_quad(texture, x, y, w, h, smooth, f.x, f.y, f.w, f.h, static_cast<float>(columns), 512.0f, 1, 1,
                        scale);
    pres_record(4, x, y, w, h, f.x, f.y, f.w, f.h);
    gl_swap_with_osd();
}

void gl_present_generated_wide(GLuint texture, int width, int surface_scale, int y, int h, int smooth) {
    int ww = 0, wh = 0;
    window_size(&ww, &wh);
    const Fit f = fit_picture(ww, wh, 0);
    if (!(f.x == 0 && f.y == 0 && f.w == ww && f.h == wh)) clear_window();
    // As in the wide present: a surface allocated above the internal scale holds the picture in its
    // lower-left part.
    const int is = g_gl_scale.internal_scale;
    const float grow = surface_scale > is ? static_cast<float>(surface_scale) / static_cast<float>(is) : 1.0f;
    present_target_quad(texture, 0, y, width, h, smooth, f.x, f.y, f.w, f.h, static_cast<float>(width) * grow,
                        512.0f * grow, 1, 1, is);
    pres_record(4, 0, y, width, h, f.x, f.y, f.w, f.h);
    gl_swap_with_osd();
}

namespace {

// Draws the bound texture (w x h texels, of which the left `crop` share is shown) into the fitted
// rectangle with the present program: sharp mode, scanlines over h lines, chroma smoothing.
void draw_present_texture(const Fit& f, int w, int h, int sharp, float crop, bool chroma) {
    const GlPresentUniforms& u = g_gl_u.present;
    const GlRendererSettings& s = gl_renderer_settings();
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    glf.Viewport(f.x, f.y, f.w, f.h);
    glf.UseProgram(g_gl.present_prog);
    glf.Uniform1i(u.tex, 0);
    glf.Uniform1f(u.gamma, s.post_gamma);
    glf.Uniform1i(u.sharp, sharp);
    glf.Uniform2f(u.tex_size, static_cast<float>(w), static_cast<float>(h));
    glf.Uniform2f(u.sharp_scale, f.w / static_cast<float>(w), f.h / static_cast<float>(h));
    glf.Uniform1i(u.scanline, s.scanlines && f.h > 0 ? 1 : 0);
    glf.Uniform1f(u.scanline_strength, s.scanline_strength);
    glf.Uniform1f(u.scanline_lines, static_cast<float>(h));
    glf.Uniform1f(u.scanline_scale, f.h / static_cast<float>(h));
    glf.Uniform4f(u.uv_rect, 0.5f / w, 0.5f / h, crop - 0.5f / w, 1.0f - 0.5f / h);
    glf.Uniform1i(u.chroma, chroma ? 1 : 0);
    glf.Uniform1i(u.expand, 0);
    glf.BindVertexArray(g_gl.empty_vao);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    glf.Uniform1i(u.chroma, 0);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
}

// With the fast widescreen path and a native-wide centre band, the band's source in the scaled
// VRAM surface is noted for post-processing too (the high-resolution window has no such band).
// The end of a displayed-area present: its record and timeline note, the hold picture and the swap
// between the latency marks.
void present_area_swap(int type, int sub, int sx, int sy, int sw, int sh, const Fit& f) {
    pres_record(type, sx, sy, sw, sh, f.x, f.y, f.w, f.h);
    gpu_timeline_note(6, sub, static_cast<uint32_t>(sx) | static_cast<uint32_t>(sy) << 16);
    hold_capture_drawable();
    if (s_hooks.latency_mark) s_hooks.latency_mark(2);
    gl_swap_with_osd();
    if (s_hooks.latency_mark) s_hooks.latency_mark(3);
}

// What a displayed-area present leaves behind for the skip test of the next one.
void present_area_done(int word, int x, int y, int w, int h) {
    countdown_step();
    g_gl_present.state_word = word;
    g_gl_present.last_x = x;
    g_gl_present.last_y = y;
    g_gl_present.last_w = w;
    g_gl_present.last_h = h;
}

void note_wide_centre(int key, int y, int h) {
    const GlWideState& ws = gl_wide_state();
    int x0 = 0, x1 = 0;
    if (g_gl_scale.hires_window || !wide_centre_columns(key, &x0, &x1)) return;
    int lw = 1024, lh = 512;
    const int ss = g_gl_scale.surface_scale, allocated = g_gl_scale.surface_scale_allocated;
    if (ss > 0 && ss < allocated) {
        lw = 1024 * allocated / ss;
        lh = 512 * allocated / ss;
    }
    postfx_note_center(g_gl.hr_fbo, g_gl.hr_tex, x0, y, x1 - x0, h, ws.margin + x0 - key, ws.width, lw, lh);
}

void present_movie_frame(const GpuFmvHdFrame& frame) {
    int ww = 0, wh = 0;
    window_size(&ww, &wh);
    clear_window();
    const Fit f = fit_aspect(ww, wh, frame.width, frame.height);
    // The movie frame texture: respecified when the frame's size changes, updated when its identity
    // changes.
    glf.ActiveTexture(GL_TEXTURE0);
    if (g_gl.movie_tex == 0) {
        glf.GenTextures(1, &g_gl.movie_tex);
        glf.BindTexture(GL_TEXTURE_2D, g_gl.movie_tex);
        glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glf.BindTexture(GL_TEXTURE_2D, g_gl.movie_tex);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (g_gl.movie_w != frame.width || g_gl.movie_h != frame.height) {
        glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.width, frame.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       frame.pixels);
        g_gl.movie_w = frame.width;
        g_gl.movie_h = frame.height;
        g_gl.movie_identity = frame.serial;
    } else if (g_gl.movie_identity != frame.serial) {
        glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels);
        g_gl.movie_identity = frame.serial;
    }
    draw_present_texture(f, frame.width, frame.height, 0, 1.0f, false);
    pres_record(2, 0, 0, frame.width, frame.height, f.x, f.y, f.w, f.h);
    hold_capture_drawable();
    gl_swap_with_osd();
    countdown_step();
    g_gl_present.state_word = 2;
    ++g_gl_present.performed;
}

}  // namespace

void gl_present_set_hooks(const GlPresentHooks* hooks) { s_hooks = hooks ? *hooks : GlPresentHooks{}; }
const GlPresentHooks& gl_present_hooks(void) { return s_hooks; }

void gl_present_finish_interpolated(int source_w, int source_h, int x, int y, int w, int h) {
    pres_record(4, 0, 0, source_w, source_h, x, y, w, h);
    gl_swap_with_osd();
}

void gl_present_burst_configure(const char* burst, const char* generated) {
    s_burst = Burst{};
    s_burst.read = 1;
    s_burst.length = burst ? std::clamp(std::atoi(burst), 0, 240) : 0;
    s_burst.generated_only = (generated && *generated && *generated != '0') ? 1 : 0;
}

void gl_present_probe_configure(const char* probe) {
    s_probe.read = 1;
    s_probe.on = (probe && probe[0] == '1') ? 1 : 0;
}

void present_dirty_rect(int x0, int y0, int x1, int y1, int set) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, 1023);
    y1 = std::min(y1, 511);
    if (x1 < x0 || y1 < y0) return;
    uint64_t mask = 0;
    for (int c = x0 >> 4; c <= x1 >> 4; ++c) mask |= 1ull << c;
    for (int r = y0 >> 4; r <= y1 >> 4; ++r) {
        if (set)
            g_gl_present.cells[r] |= mask;
        else
            g_gl_present.cells[r] &= ~mask;
    }
    if (set) ++g_gl_present.marks;
}

extern "C" {

int gl_renderer_present_vram(int x, int y, int w, int h, int smooth, int force_43) {
    if (!rt_on_render_thread()) {
        gpu_fmv_hd_reset_tracking();
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        g_gl_present.crop_dx = x - static_cast<int>(info.x);
        g_gl_present.crop_dy = y - static_cast<int>(info.y);
        g_gl_present.crop_w = w;
        g_gl_present.crop_h = h;
    }
    if (rth_record_mode()) {
        const int args[6] = {x, y, w, h, smooth, force_43};
        if (rth_record_present(kOpPresentVram, 6, args)) return 1;
        gl_acquire("present_oversize");
    }
    if (!gl_ready()) return 0;
    gl_flush_batches(kSitePresent);
    flush_cpu_upload();
    GlLayoutRect views{};
    if (present_published_views(w, h, &views)) {
        present_area_swap(5, 2, x, y, w, h, Fit{views.x, views.y, views.w, views.h});
        ++g_gl_present.performed;
        present_dirty_rect(x, y, x + w - 1, y + h - 1, 0);
        present_area_done(5, x, y, w, h);
        return 1;
    }
    if (present_skipped(0, x, y, w, h, area_dirty(x, y, w, h))) return 1;
    gl_perf_present_enter();
    int ww = 0, wh = 0;
    window_size(&ww, &wh);
    Fit f = fit_picture(ww, wh, force_43);
    // A 4:3 picture of fewer than 240 lines keeps the height of its lines, as the software
    // presenter shows it: both renderers give the same picture.
    if (force_43 && h >= 1 && h <= 239) {
        const int drawn = std::max(1, f.h * h / 240);
        f.y += (f.h - drawn) / 2;
        f.h = drawn;
    }
    if (!(f.x == 0 && f.y == 0 && f.w == ww && f.h == wh)) clear_window();
    const int dirty = area_dirty(x, y, w, h) ? 1 : 0;
    const PresentSource src = present_source(x, w);
    // The flip stamps stay in VRAM units; the picture is read from the source at its own scale.
    const int captured = interp_capture(src.fbo, src.scale, x - src.x0, y, w, h, smooth, force_43, 0, 0, x, y, dirty);
    if (captured != 0) {
        hold_publish_interpolated(captured, src.fbo, src.scale, x - src.x0, y, w, h, force_43, smooth);
        interp_present_source_interval();
        ++g_gl_present.performed;
        gl_perf_present_exit(0);
    } else {
        present_bezel(ww, wh, f.x, f.y, f.w, f.h);
        const int ss = src.scale;
        present_target_quad(src.tex, x - src.x0, y, w, h, smooth, f.x, f.y, f.w, f.h, static_cast<float>(src.columns),
                            512.0f, 1, 1, ss);
        postfx_note_source(src.fbo, src.tex, x - src.x0, y, w, h, src.columns, 512);
        present_area_swap(0, 2, x, y, w, h, f);
        ++g_gl_present.performed;
        gl_perf_present_exit(0);
    }
    if (w > 0 && h > 0) present_dirty_rect(x, y, x + w - 1, y + h - 1, 0);
    present_area_done(0, x, y, w, h);
    coh_push(8, x, y, x + w - 1, y + h - 1);
    dyn_apply_pending();
    return 1;
}

int gl_renderer_present_wide_fbo(int key, int y, int h, int smooth) {
    if (!rt_on_render_thread()) gpu_fmv_hd_reset_tracking();
    if (rth_record_mode()) {
        if (!rtb_wide_key_known(key)) return 0;
        // The band's width lets the render thread show the display's VRAM area when its surface is gone.
        const int args[5] = {key, y, h, smooth, rtb_wide_band()};
        if (rth_record_present(kOpPresentWide, 5, args)) return 1;
        gl_acquire("present_oversize");
    }
    const GlWideState& ws = gl_wide_state();
    const int slot = slot_of_key(key);
    if (!gl_ready() || ws.width < 1 || slot < 0) return 0;
    const GlWideSlot& surface = ws.slots[slot];
    const int width = ws.width;
    gl_flush_batches(kSitePresent);
    flush_cpu_upload();
    if (g_gl_scale.dynres_ceiling != 0) wide_rows_widen(slot, std::max(y, 0), std::min(y + h, 512));
    hiw_flush_queue();
    if (present_skipped(1, key, y, width, h, area_dirty(0, y, 1024, h))) return 1;
    gl_perf_present_enter();
    wide_blit_center(slot);
    int ww = 0, wh = 0;
    window_size(&ww, &wh);
    const Fit f = fit_picture(ww, wh, 0);
    if (!(f.x == 0 && f.y == 0 && f.w == ww && f.h == wh)) clear_window();
    const int dirty = area_dirty(0, y, 1024, h) ? 1 : 0;
    // The picture lies at the internal scale, also in a surface allocated above it.
    const int scale = g_gl_scale.internal_scale;
    const int captured = interp_capture(surface.fbo, scale, 0, y, width, h, smooth, 0, 1, key, key, y, dirty);
    if (captured != 0) {
        hold_publish_interpolated(captured, surface.fbo, scale, 0, y, width, h, 0, smooth);
        interp_present_source_interval();
    } else {
        present_bezel(ww, wh, f.x, f.y, f.w, f.h);
        // A surface allocated above the internal scale holds the picture in its lower-left part.
        const int is = g_gl_scale.internal_scale;
        const float grow = surface.scale > is ? static_cast<float>(surface.scale) / static_cast<float>(is) : 1.0f;
        const float extent_w = static_cast<float>(width) * grow, extent_h = 512.0f * grow;
        present_target_quad(surface.tex, 0, y, width, h, smooth, f.x, f.y, f.w, f.h, extent_w, extent_h, 1, 1, is);
        postfx_note_source(surface.fbo, surface.tex, 0, y, width, h, static_cast<int>(extent_w),
                           static_cast<int>(extent_h));
        note_wide_centre(key, y, h);
        present_area_swap(1, 1, key, y, width, h, f);
    }
    ++g_gl_present.performed;
    gl_perf_present_exit(0);
    if (h > 0) present_dirty_rect(0, y, 1023, y + h - 1, 0);
    present_area_done(1, key, y, width, h);
    coh_push(8, 0, y, width - 1, y + h - 1);
    dyn_apply_pending();
    return 1;
}

void gl_renderer_present(const uint32_t* pixels, int width, int height, int smooth, int force_43, int visible_w,
                         uint64_t guest_cycles, uint64_t frame, uint64_t loop_count, uint64_t stream_generation,
                         uint64_t delivered_and_start_lba, uint32_t mdec_decodes) {
    gl_acquire("present");
    if (!gl_ready() || pixels == nullptr || width <= 0 || height <= 0) return;
    GpuFmvHdFrame replacement{};
    if (g_gl_coh.present_depth24) {
        // The delivered LBA is the high word, the stream's start the low one.
        const GpuFmvPosition position{guest_cycles,
                                      frame,
                                      loop_count,
                                      stream_generation,
                                      int32_t(uint32_t(delivered_and_start_lba)),
                                      int32_t(uint32_t(delivered_and_start_lba >> 32)),
                                      mdec_decodes};
        if (gpu_fmv_hd_lookup(pixels, width, height, visible_w, &position, &replacement) &&
            replacement.pixels != nullptr && replacement.width > 0 && replacement.height > 0) {
            present_movie_frame(replacement);
            return;
        }
    } else {
        gpu_fmv_hd_reset_tracking();
    }
    int ww = 0, wh = 0;
    window_size(&ww, &wh);
    clear_window();
    Fit f = fit_picture(ww, wh, force_43);
    if (height >= 1 && height <= 191) {
        const int drawn = std::max(1, f.h * height / 240);
        f.y += (f.h - drawn) / 2;
        f.h = drawn;
    }
    float crop = 1.0f;
    if (visible_w > 0 && visible_w < width) {
        const int fitted = std::max(1, f.w * visible_w / width);
        f.x += (f.w - fitted) / 2;
        f.w = fitted;
        crop = static_cast<float>(visible_w) / static_cast<float>(width);
    }
    const int mode = smooth ? gl_renderer_settings().fmv_filter - 1 : -1;
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, g_gl.present_tex);
    const GLint filter = mode >= 0 ? GL_LINEAR : GL_NEAREST;
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (g_gl.present_w != width || g_gl.present_h != height) {
        glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        g_gl.present_w = width;
        g_gl.present_h = height;
    } else {
        glf.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    }
    const bool chroma = gl_renderer_settings().fmv_chroma_smoothing && g_gl_coh.present_depth24;
    if (chroma) ++g_gl_present.chroma_frames;
    draw_present_texture(f, width, height, mode >= 1 ? mode : 0, crop, chroma);
    pres_record(2, 0, 0, width, height, f.x, f.y, f.w, f.h);
    hold_capture_drawable();
    gl_swap_with_osd();
    countdown_step();
    ++g_gl_present.performed;
    g_gl_present.state_word = 2;
}

void gl_renderer_present_blank(void) {
    gl_acquire("present_blank");
    if (g_gl_ctx.context == nullptr || !gl_ready()) return;
    clear_window();
    int ww = 0, wh = 0;
    window_size(&ww, &wh);
    pres_record(3, 0, 0, ww, wh, 0, 0, ww, wh);
    hold_capture_drawable();
    gl_swap_with_osd();
    ++g_gl_present.performed;
    countdown_step();
    g_gl_present.state_word = 3;
}

void gl_renderer_invalidate_present(void) {
    gl_acquire("invalidate_present");
    for (uint64_t& row : g_gl_present.cells) row = ~0ull;
    g_gl_present.state_word = -1;
    g_gl_present.countdown = 8;
    g_gl.hold_kind = 0;
    interp_history_reset();
}

int gl_renderer_present_rect_dirty(int x, int y, int w, int h) {
    gl_acquire("present_rect_dirty");
    if (!gl_ready()) return 0;
    return area_dirty(x, y, w, h) ? 1 : 0;
}

void gl_renderer_present_probe_reset(void) {
    gl_acquire("present_probe_reset");
    g_gl_present.skipped = g_gl_present.performed = g_gl_present.marks = 0;
}

int gl_renderer_present_probe_take(uint64_t* skipped, uint64_t* presented, uint64_t* marks) {
    gl_acquire("present_probe_take");
    if (skipped) *skipped = g_gl_present.skipped;
    if (presented) *presented = g_gl_present.performed;
    if (marks) *marks = g_gl_present.marks;
    g_gl_present.skipped = g_gl_present.performed = g_gl_present.marks = 0;
    return g_gl_present.countdown;
}

uint64_t gl_renderer_pres_total(void) {
    gl_acquire("pres_total");
    return s_pres_total;
}

int gl_renderer_pres_get(uint64_t index, GlPresentRecord* out) {
    gl_acquire("pres_get");
    if (out == nullptr || index >= s_pres_total || s_pres_total - index > GL_PRESENT_RING) return 0;
    *out = s_pres_ring[index & (GL_PRESENT_RING - 1)];
    return 1;
}


}  // extern "C"
