// Live internal-scale change: the scaled surface is rebuilt at the new scale from a native seed of
// VRAM, with the displayed and drawing areas carried over texel-exactly; the requests of dynamic
// resolution, the record of changes and the host time ledger.
#include "gpu/opengl/resolution/gl_dynres.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/display.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/gl_shaders.h"
#include "gpu/opengl/interpolation/gl_pass_surfaces.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "platform/sdl/sdl3.h"
#include "runtime/env_switch.h"

namespace {

const char* const kDownFragment = R"(#version 330
uniform sampler2D u_hr;
uniform int u_s;
out vec4 frag;
void main() { frag = texelFetch(u_hr, ivec2(gl_FragCoord.xy * float(u_s)), 0); }
)";

const char* const kUpFragment = R"(#version 330
uniform sampler2D u_src;
uniform int u_s;
out vec4 frag;
void main() { frag = texelFetch(u_src, ivec2(gl_FragCoord.xy) / u_s, 0); }
)";

const char* const kRescaleFragment = R"(#version 330
uniform sampler2D u_src;
uniform int u_old;
uniform int u_new;
uniform vec2 u_off;
uniform vec2 u_src_off;
out vec4 frag;
void main() {
    ivec2 d = ivec2(gl_FragCoord.xy - u_off);
    ivec2 b = d / u_new;
    ivec2 r = d - b * u_new;
    frag = texelFetch(u_src, ivec2(u_src_off) + b * u_old + (r * u_old) / u_new, 0);
}
)";

struct Resources {
    GLuint down = 0, up = 0, rescale = 0;
    GLint down_hr = -1, down_s = -1, up_src = -1, up_s = -1;
    GLint rs_src = -1, rs_old = -1, rs_new = -1, rs_off = -1, rs_src_off = -1;
    GLuint seed_tex = 0, seed_fbo = 0;
};

struct StepDisplay {
    int valid = 0, disabled = 0, x = 0, y = 0, w = 0, h = 0;
};

struct CarriedRect {
    int x, y, w, h, scratch_x;
};

Resources s_res;
// Read by the swapping thread when it adds to the ledger.
std::atomic<int> s_enabled{0};
int s_pending = 0;
int s_last_step = 0;
GlDynresStats s_stats{};
std::atomic<bool> s_stats_lock{false};
// Written by whichever thread presents or waits, read by the emulation thread.
std::atomic<uint64_t> s_ledger[6] = {};
int s_timing = -1;

void lock_stats() {
    while (s_stats_lock.exchange(true, std::memory_order_acquire)) {
    }
}
void unlock_stats() { s_stats_lock.store(false, std::memory_order_release); }

bool timing_on() {
    if (s_timing < 0) {
        const char* v = env_switch_text("PSX_DYNRES_TIMING");
        s_timing = v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0 ? 1 : 0;
    }
    return s_timing == 1;
}

double ms_between(uint64_t a, uint64_t b) {
    return static_cast<double>(b - a) * 1000.0 / static_cast<double>(std::max<uint64_t>(SDL_GetPerformanceFrequency(), 1));
}

uint64_t stage_end() {
    if (timing_on()) glf.Finish();
    return SDL_GetPerformanceCounter();
}

void drain_errors() {
    for (int i = 0; i < 16 && glf.GetError() != GL_NO_ERROR; ++i) {
    }
}

bool dual_mode() { return gl_renderer_settings().cpu_auth_dual != 0; }

// The full-screen triangle of a pass that dyn_pass_begin set up.
void draw_pass(void) {
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    glf.BindVertexArray(0);
}

}  // namespace

void dyn_rescale_rect(GLuint fbo, GLuint src, int old_s, int new_s, int x, int y, int w, int h, int sx, int sy) {
    dyn_pass_begin(s_res.rescale, fbo, x, y, w, h, src);
    glf.Uniform1i(s_res.rs_src, 0);
    glf.Uniform1i(s_res.rs_old, old_s);
    glf.Uniform1i(s_res.rs_new, new_s);
    glf.Uniform2f(s_res.rs_off, static_cast<float>(x), static_cast<float>(y));
    glf.Uniform2f(s_res.rs_src_off, static_cast<float>(sx), static_cast<float>(sy));
    draw_pass();
}

namespace {

bool clip_to_vram(int* x, int* y, int* w, int* h) {
    int x0 = std::max(*x, 0), y0 = std::max(*y, 0);
    const int x1 = std::min(*x + *w, 1024), y1 = std::min(*y + *h, 512);
    if (x1 <= x0 || y1 <= y0) return false;
    *x = x0;
    *y = y0;
    *w = x1 - x0;
    *h = y1 - y0;
    return true;
}

bool within_limit(int w, int h) {
    const int limit = g_gl_scale.gpu_dim_limit;
    return limit <= 0 || (w <= limit && h <= limit);
}

// The carried rectangles in VRAM pixels (at most two), placed side by side in the scratch.
int choose_rects(const StepDisplay& step, int old_s, CarriedRect* out) {
    CarriedRect cand[2];
    int n = 0;
    int dx = 0, dy = 0, dw = 0, dh = 0;
    bool display = false;
    if (step.valid) {
        display = !step.disabled;
        dx = step.x, dy = step.y, dw = step.w, dh = step.h;
    } else if (!rt_running() || !rth_record_mode()) {
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        display = info.disabled == 0;
        dx = static_cast<int>(info.x), dy = static_cast<int>(info.y);
        dw = static_cast<int>(info.width), dh = static_cast<int>(info.height);
    }
    if (display && dw > 0 && dh > 0 && clip_to_vram(&dx, &dy, &dw, &dh)) cand[n++] = {dx, dy, dw, dh, 0};
    const int ax0 = g_glb.area_x1, ay0 = g_glb.area_y1, ax1 = g_glb.area_x2, ay1 = g_glb.area_y2;
    if (ax1 >= ax0 && ay1 >= ay0) {
        const bool inside = n == 1 && ax0 >= cand[0].x && ay0 >= cand[0].y && ax1 < cand[0].x + cand[0].w &&
                            ay1 < cand[0].y + cand[0].h;
        int x = ax0, y = ay0, w = ax1 - ax0 + 1, h = ay1 - ay0 + 1;
        if (!inside && clip_to_vram(&x, &y, &w, &h)) cand[n++] = {x, y, w, h, 0};
    }
    int kept = 0, total_w = 0, total_h = 0;
    for (int i = 0; i < n; ++i) {
        const int w = total_w + cand[i].w * old_s, h = std::max(total_h, cand[i].h * old_s);
        if (!within_limit(w, h)) continue;
        out[kept] = cand[i];
        out[kept].scratch_x = total_w;
        total_w = w;
        total_h = h;
        ++kept;
    }
    if (kept == 0) return 0;
    if (!stage_tex_grow(g_gl.scratch_tex, &g_gl.scratch_w, &g_gl.scratch_h, total_w, total_h, "copy scratch",
                        &g_gl.scratch_refused))
        return 0;
    return kept;
}

// The scaled surface for `scale`: colour texture, depth-stencil and framebuffer; 0 when refused.
int alloc_surface(int scale, GLuint* tex, GLuint* rb, GLuint* fbo) {
    drain_errors();
    const int w = 1024 * scale, h = 512 * scale;
    const int limit = g_gl_scale.gpu_dim_limit;
    if (limit > 0 && w > limit) return 0;
    *tex = make_tex(GL_RGBA8, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
    glf.GenRenderbuffers(1, rb);
    glf.BindRenderbuffer(GL_RENDERBUFFER, *rb);
    glf.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    glf.BindRenderbuffer(GL_RENDERBUFFER, 0);
    bool ok = *tex != 0 && glf.GetError() == GL_NO_ERROR;
    *fbo = 0;
    ok = ok && make_fbo(fbo, *tex, *rb);
    ok = ok && glf.GetError() == GL_NO_ERROR;
    if (ok) return 1;
    if (*fbo != 0) glf.DeleteFramebuffers(1, fbo);
    glf.DeleteRenderbuffers(1, rb);
    glf.DeleteTextures(1, tex);
    *tex = *rb = *fbo = 0;
    return 0;
}

void install_shift(int scale) {
    g_gl_u.surface_shift = 0.5f / static_cast<float>(scale) - 0.015625f;
    g_gl_u.window_shift = g_gl_u.surface_shift;
    GLint current = 0;
    glf.GetIntegerv(GL_CURRENT_PROGRAM, &current);
    glf.UseProgram(g_gl.flat_prog);
    glf.Uniform1f(g_gl_u.flat.shift, g_gl_u.surface_shift);
    glf.UseProgram(g_gl.tex_prog);
    glf.Uniform1f(g_gl_u.tex.shift, g_gl_u.surface_shift);
    glf.UseProgram(g_gl.copy_prog);
    glf.Uniform1f(g_gl_u.copy.shift, g_gl_u.surface_shift);
    glf.UseProgram(static_cast<GLuint>(current));
}

int apply_change(int level, const StepDisplay& step) {
    if (g_gl_scale.dynres_ceiling <= 0 || !gl_ready() || g_gl_scale.hires_window) {
        lock_stats();
        ++s_stats.refused;
        unlock_stats();
        return 0;
    }
    const int new_s = std::clamp(level, 1, g_gl_scale.dynres_ceiling);
    const int old_s = g_gl_scale.surface_scale;
    if (new_s == old_s) return 1;
    if (render_pass_open()) {
        s_pending = new_s;
        lock_stats();
        ++s_stats.deferred;
        unlock_stats();
        return 0;
    }
    const uint64_t t0 = SDL_GetPerformanceCounter();
    gl_flush_batches(0);
    flush_cpu_upload();
    hiw_flush_queue();
    pack_flush();
    const uint64_t t1 = stage_end();

    // Seed: the whole of VRAM at native resolution.
    dyn_pass_begin(s_res.down, s_res.seed_fbo, 0, 0, 1024, 512, g_gl.hr_tex);
    glf.Uniform1i(s_res.down_hr, 0);
    glf.Uniform1i(s_res.down_s, old_s);
    draw_pass();

    CarriedRect rects[2];
    const int carried = choose_rects(step, old_s, rects);
    for (int i = 0; i < carried; ++i) {
        const CarriedRect& r = rects[i];
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
        gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, g_gl.scratch_fbo);
        glf.BlitFramebuffer(r.x * old_s, r.y * old_s, (r.x + r.w) * old_s, (r.y + r.h) * old_s, r.scratch_x, 0,
                            r.scratch_x + r.w * old_s, r.h * old_s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    const uint64_t t2 = stage_end();

    GLuint tex = 0, rb = 0, fbo = 0;
    if (alloc_surface(new_s, &tex, &rb, &fbo)) {
        glf.DeleteFramebuffers(1, &g_gl.hr_fbo);
        glf.DeleteRenderbuffers(1, &g_gl.hr_rb);
        glf.DeleteTextures(1, &g_gl.hr_tex);
        g_gl.hr_tex = tex;
        g_gl.hr_rb = rb;
        g_gl.hr_fbo = fbo;
        g_gl_scale.surface_scale_allocated = new_s;
        lock_stats();
        ++s_stats.hr_reallocs;
        unlock_stats();
    } else if (g_gl_scale.surface_scale_allocated < new_s) {
        lock_stats();
        ++s_stats.refused;
        unlock_stats();
        std::printf("psxzorv: dynamic resolution %dx -> %dx refused (the surface could not be allocated)\n", old_s,
                    new_s);
        return 0;
    }
    // Reseed the new surface from the native copy.
    dyn_pass_begin(s_res.up, g_gl.hr_fbo, 0, 0, 1024 * new_s, 512 * new_s, s_res.seed_tex);
    glf.Uniform1i(s_res.up_src, 0);
    glf.Uniform1i(s_res.up_s, new_s);
    draw_pass();
    const uint64_t t3 = stage_end();

    for (int i = 0; i < carried; ++i) {
        const CarriedRect& r = rects[i];
        dyn_rescale_rect(g_gl.hr_fbo, g_gl.scratch_tex, old_s, new_s, r.x * new_s, r.y * new_s, r.w * new_s,
                         r.h * new_s, r.scratch_x, 0);
    }
    const uint64_t t4 = stage_end();

    const uint64_t wide = wide_rescale_all(old_s, new_s);

    // The scratch shrinks with a step down.
    const int trim_w = std::min(new_s * 1024, 2048), trim_h = std::min(new_s * 512, 2048);
    if (g_gl.scratch_w > trim_w || g_gl.scratch_h > trim_h) {
        g_gl.scratch_w = std::min(g_gl.scratch_w, trim_w);
        g_gl.scratch_h = std::min(g_gl.scratch_h, trim_h);
        glf.BindTexture(GL_TEXTURE_2D, g_gl.scratch_tex);
        glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, g_gl.scratch_w, g_gl.scratch_h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       nullptr);
    }
    glf.BindTexture(GL_TEXTURE_2D, 0);
    glf.UseProgram(0);
    const uint64_t t5 = stage_end();

    g_gl_scale.internal_scale = g_gl_scale.surface_scale = new_s;
    gl_render_pass_invalidate_backups();
    install_shift(new_s);
    g_gl_coh.mask_stencil_current = 0;
    rect_add(&g_gl_coh.stencil_rebuild, 0, 0, 1023, 511);
    if (g_glb.check_mask) rebuild_mask_stencils();
    present_dirty_rect(0, 0, 1023, 511, 1);

    lock_stats();
    ++s_stats.steps;
    s_stats.last_from = old_s;
    s_stats.last_to = new_s;
    s_stats.last_ms = ms_between(t0, t5);
    s_stats.last_prep_ms = ms_between(t0, t1);
    s_stats.last_seed_ms = ms_between(t1, t3);
    s_stats.last_rects_ms = ms_between(t3, t4);
    s_stats.last_wide_ms = ms_between(t4, t5);
    s_stats.rects = carried;
    s_stats.wide_reallocs += wide;
    unlock_stats();
    if (timing_on())
        std::printf(
            "psxzorv: dynamic resolution %dx -> %dx in %.2f ms (drain %.2f, 1x+rects %.2f, reseed %.2f, rects back "
            "%.2f, wide %.2f)\n",
            old_s, new_s, ms_between(t0, t5), ms_between(t0, t1), ms_between(t1, t2), ms_between(t2, t3),
            ms_between(t3, t4), ms_between(t4, t5));
    return 1;
}

GLuint program(const char* fragment, GLuint* slot) {
    if (*slot == 0) *slot = build_program_ex(kGlFullVertex, fragment, 0);
    return *slot;
}

}  // namespace

int dyn_resources(void) {
    if (!program(kDownFragment, &s_res.down) || !program(kUpFragment, &s_res.up) ||
        !program(kRescaleFragment, &s_res.rescale))
        return 0;
    s_res.down_hr = glf.GetUniformLocation(s_res.down, "u_hr");
    s_res.down_s = glf.GetUniformLocation(s_res.down, "u_s");
    s_res.up_src = glf.GetUniformLocation(s_res.up, "u_src");
    s_res.up_s = glf.GetUniformLocation(s_res.up, "u_s");
    s_res.rs_src = glf.GetUniformLocation(s_res.rescale, "u_src");
    s_res.rs_old = glf.GetUniformLocation(s_res.rescale, "u_old");
    s_res.rs_new = glf.GetUniformLocation(s_res.rescale, "u_new");
    s_res.rs_off = glf.GetUniformLocation(s_res.rescale, "u_off");
    s_res.rs_src_off = glf.GetUniformLocation(s_res.rescale, "u_src_off");
    if (s_res.seed_tex != 0) return 1;
    const GLuint tex = make_tex(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE);
    GLuint fbo = 0;
    if (tex == 0 || !make_fbo(&fbo, tex, 0)) {
        if (fbo != 0) glf.DeleteFramebuffers(1, &fbo);
        glf.DeleteTextures(1, &tex);
        return 0;
    }
    s_res.seed_tex = tex;
    s_res.seed_fbo = fbo;
    gl_bind_fb_redirect(GL_FRAMEBUFFER, fbo);
    glf.Disable(GL_SCISSOR_TEST);
    glf.ClearColor(0, 0, 0, 0);
    glf.Clear(GL_COLOR_BUFFER_BIT);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    return 1;
}

int dyn_apply(int level) { return apply_change(level, StepDisplay{}); }

void dyn_apply_pending(void) {
    if (s_pending > 0 && dyn_apply(s_pending)) s_pending = 0;
}

int dyn_apply_step(int level, int display_disabled, int x, int y, int w, int h) {
    StepDisplay step;
    step.valid = 1;
    step.disabled = display_disabled;
    step.x = x, step.y = y, step.w = w, step.h = h;
    return apply_change(level, step);
}

int dyn_record_step(int level) {
    if (!rth_record_mode()) return 0;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    if (info.depth24) {
        gl_acquire("depth24");
        return 0;
    }
    if (level == s_last_step) return 1;
    if (void* payload = rt_cmd_begin(36, 0, 24)) {
        const int32_t v[6] = {level, info.disabled ? 1 : 0, static_cast<int32_t>(info.x), static_cast<int32_t>(info.y),
                              static_cast<int32_t>(info.width), static_cast<int32_t>(info.height)};
        std::memcpy(payload, v, sizeof v);
        rt_cmd_commit();
        s_last_step = level;
        return 1;
    }
    gl_acquire("dyn_step");
    return 0;
}

void dyn_release_gl(void) {
    if (glf.DeleteProgram) {
        for (GLuint p : {s_res.down, s_res.up, s_res.rescale})
            if (p != 0) glf.DeleteProgram(p);
        if (s_res.seed_fbo != 0) glf.DeleteFramebuffers(1, &s_res.seed_fbo);
        if (s_res.seed_tex != 0) glf.DeleteTextures(1, &s_res.seed_tex);
    }
    s_res = Resources{};
    s_pending = 0;
    s_last_step = 0;
}

void dyn_reset(void) {
    dyn_release_gl();
    s_enabled = 0;
    lock_stats();
    s_stats = GlDynresStats{};
    unlock_stats();
    for (auto& total : s_ledger) total.store(0, std::memory_order_relaxed);
}

int gl_dynres_ledger_on(void) { return s_enabled; }

void gl_dynres_ledger_add(int index, uint64_t ticks) {
    if (s_enabled && index >= 0 && index < 6) s_ledger[index].fetch_add(ticks, std::memory_order_relaxed);
}

extern "C" {

void gl_renderer_set_dynamic_resolution(int on) {
    if (g_gl_ctx.context != nullptr && rt_running()) gl_acquire("set_dynamic_resolution");
    s_enabled = on ? 1 : 0;
    gl_settings_store_dynamic_resolution(s_enabled);
    if (!gl_ready()) return;
    if (s_enabled && g_gl_scale.dynres_ceiling <= 0 && !g_gl_scale.hires_window && !dual_mode() &&
        g_gl_scale.surface_scale >= 2) {
        if (dyn_resources()) g_gl_scale.dynres_ceiling = g_gl_scale.surface_scale;
    } else if (!s_enabled && g_gl_scale.dynres_ceiling > 0) {
        s_pending = g_gl_scale.dynres_ceiling;
    }
}

int gl_renderer_dynamic_resolution_ceiling(void) {
    return gl_ready() && s_enabled ? g_gl_scale.dynres_ceiling : 0;
}

int gl_renderer_request_internal_scale(int level) {
    if (g_gl_scale.dynres_ceiling <= 0 || !gl_ready()) return 0;
    level = std::clamp(level, 1, g_gl_scale.dynres_ceiling);
    if (!dyn_record_step(level)) s_pending = level == g_gl_scale.surface_scale ? 0 : level;
    return 1;
}

int gl_renderer_step_internal_scale_now(int level) {
    if (g_gl_scale.dynres_ceiling <= 0 || !gl_ready()) return 0;
    level = std::clamp(level, 1, g_gl_scale.dynres_ceiling);
    if (dyn_record_step(level)) return 1;
    s_pending = 0;
    return dyn_apply(level) && g_gl_scale.surface_scale == level ? 1 : 0;
}

int gl_renderer_internal_scale_live_capable(void) {
    return g_gl_ctx.context != nullptr && gl_ready() && !g_gl_scale.hires_window && !dual_mode() ? 1 : 0;
}

int gl_renderer_set_internal_scale_live(int scale) {
    if (g_gl_ctx.context != nullptr && rt_running()) gl_acquire("set_internal_scale_live");
    if (!gl_ready() || g_gl_scale.hires_window || dual_mode() || render_pass_open()) return 0;
    int n = std::clamp(scale, 1, 32);
    if (scale > 1) {
        const int limit = g_gl_scale.gpu_dim_limit;
        const uint64_t budget = g_gl_scale.vram_budget_bytes;
        while (n > 1 && ((limit > 0 && n * 1024 > limit) ||
                         (budget > 0 && static_cast<uint64_t>(n) * n * 4 * 1024 * 1024 > budget)))
            --n;
    }
    int old_ceiling = g_gl_scale.dynres_ceiling;
    if (old_ceiling <= 0) {
        if (!dyn_resources()) return 0;
        old_ceiling = g_gl_scale.surface_scale;
    }
    g_gl_scale.dynres_ceiling = n;
    if (!dyn_apply(n) || g_gl_scale.surface_scale != n) {
        g_gl_scale.dynres_ceiling = old_ceiling;
        return 0;
    }
    s_pending = 0;
    s_last_step = n;
    g_gl_scale.requested_scale = n;
    return n;
}

void gl_renderer_dynres_stats(GlDynresStats* out) {
    if (out == nullptr) return;
    lock_stats();
    *out = s_stats;
    unlock_stats();
    const bool remote = rth_record_mode() != 0;
    out->current_scale = !gl_ready() ? 0 : remote ? s_last_step : g_gl_scale.surface_scale;
    out->ceiling = gl_renderer_dynamic_resolution_ceiling();
    out->pending = remote ? 0 : s_pending;
}

void gl_renderer_host_ledger(uint64_t out[6]) {
    if (out == nullptr) return;
    for (int i = 0; i < 6; ++i) out[i] = s_ledger[i].load(std::memory_order_relaxed);
}

}  // extern "C"
