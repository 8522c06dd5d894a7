// A flushed batch's share of the high-resolution window queue: the copy replayed into the window
// tiles, and the wide copy deferred to the queue's tail pass.
#include "gpu/opengl/drawing/gl_batch_queue.h"

#include <cmath>

#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "runtime/env_switch.h"

namespace {

// The wide queue: on unless PSX_GL_WIDE_QUEUE begins with '0' (read once).
bool wide_queue_on(void) {
    static const bool on = !env_switch_starts("PSX_GL_WIDE_QUEUE", '0');
    return on;
}

}  // namespace

bool batch_wide_copy_needed(const float* vertices, int n, int stride, bool stretch) {
    if (!wide_target_active() || gl_renderer_get_ws_ablate() == 1) return false;
    int x0 = 0, x1 = 0;
    if (stretch || n < 1 || !wide_centre_columns(gl_wide_state().origin, &x0, &x1)) return true;
    float lo = vertices[0], hi = vertices[0];
    for (int i = 1; i < n; ++i) {
        lo = std::fmin(lo, vertices[i * stride]);
        hi = std::fmax(hi, vertices[i * stride]);
    }
    return !(std::floor(lo) >= x0 && std::ceil(hi) < x1);
}

bool batch_to_queue(const BatchQueueCopy& copy, bool wide_copy) {
    const bool window = hiw_active() != 0;
    const bool wide = wide_copy && gl_renderer_get_ws_ablate() == 0 && (window || (!copy.lines && wide_queue_on()));
    if (!wide && !(window && hiw_area_overlaps_tile())) return false;
    HiwEntry* e = hiw_enqueue(copy.kind, copy.vertices, copy.count, copy.stride);
    if (e == nullptr) {
        hiw_flush_queue();
        return false;
    }
    e->blend = static_cast<uint8_t>(copy.blend < 0 ? 0xFF : copy.blend);
    e->set_mask = static_cast<uint8_t>(copy.set_mask);
    e->depth_mode = static_cast<uint8_t>(copy.depth_mode);
    for (int i = 0; i < 3; ++i) e->textures[i] = copy.textures[i];
    if (!wide) return false;
    hiw_wide_set(e, copy.gate);
    return true;
}

void batch_wide_note(const float* vertices, int n, int stride, GlBackdropStretch stretch) {
    const GlWideState& w = gl_wide_state();
    wst_note_draw(w.bound, vertices, n, stride, w.margin + w.view_x - w.origin, g_glb.check_mask, stretch.scale,
                  stretch.centre);
}

void wide_copy_begin(int textured, GlBackdropStretch stretch) {
    wide_timing_start();
    const GlWideState& w = gl_wide_state();
    const GLint xoff = textured ? g_gl_u.tex.xoff : g_gl_u.flat.xoff;
    const GLint xhalf = textured ? g_gl_u.tex.xhalf : g_gl_u.flat.xhalf;
    wide_target_begin(w.margin + w.view_x - w.origin, xoff, xhalf);
    glf.Uniform1f(textured ? g_gl_u.tex.xscale : g_gl_u.flat.xscale, stretch.scale);
    glf.Uniform1f(textured ? g_gl_u.tex.xcenter : g_gl_u.flat.xcenter, stretch.centre);
}

void wide_copy_end(int textured) {
    glf.Uniform1f(textured ? g_gl_u.tex.xscale : g_gl_u.flat.xscale, 1.0f);
    glf.Uniform1f(textured ? g_gl_u.tex.xcenter : g_gl_u.flat.xcenter, 0.0f);
    if (g_gl_scale.hires_window) glf.Uniform1f(textured ? g_gl_u.tex.shift : g_gl_u.flat.shift, g_gl_u.surface_shift);
    glf.Uniform1f(textured ? g_gl_u.tex.xoff : g_gl_u.flat.xoff, 0.0f);
    glf.Uniform1f(textured ? g_gl_u.tex.xhalf : g_gl_u.flat.xhalf, 512.0f);
    if (gl_renderer_get_ws_ablate() != 3) gl_bind_fb_redirect(GL_FRAMEBUFFER, g_gl.hr_fbo);
    wide_timing_end();
}
