// Depth of precise geometry: when a depth-tested triangle clears the depth buffer first, and the
// depth state around a batch draw (mode 0 none, 1 depth-tested colour pass, 2 depth clear).
#include <cstdlib>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_depth.h"
#include "gpu/opengl/textured/gl_textured_passes.h"
#include "gpu/opengl/textured/gl_textured_tri_log.h"
#include "runtime/env_switch.h"

namespace {

constexpr uint32_t kSiteDepthClear = 0x7201;

struct DepthState {
    int valid = 0;
    int in_use = 0;
    int pending_reason = 0;
    float previous_mean = 0.0f;
    uint64_t tested = 0;
    uint64_t clears = 0;
    uint64_t clears_by_reason[5] = {};
};
DepthState s_depth;

float env_float(const char* name, float fallback) {
    const char* v = env_switch_text(name);
    if (v == nullptr || *v == '\0') return fallback;
    return std::strtof(v, nullptr);
}

float depth_tolerance() {
    static const float tol = [] {
        float t = env_float("PSX_PGXP_DEPTH_TOL", 0.02f);
        return t < 0.0f ? 0.0f : (t > 0.5f ? 0.5f : t);
    }();
    return tol;
}

void set_zbias(int textured, float value) { glf.Uniform1f(textured ? g_gl_u.tex.zbias : g_gl_u.flat.zbias, value); }

// One depth-clear quad through the untextured batch: clears depth to 1.0 inside the drawing area.
void clear_through_flat_batch() {
    gl_flush_batches(kSiteDepthClear);
    const float x0 = static_cast<float>(g_glb.area_x1 - 1024);
    const float x1 = static_cast<float>(g_glb.area_x2 + 1 + 1024);
    const float y0 = static_cast<float>(g_glb.area_y1);
    const float y1 = static_cast<float>(g_glb.area_y2 + 1);
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x0, y1}, {x1, y1}};
    for (int i = 0; i < 6; ++i) {
        float* v = &g_flat_batch.verts[i * kFlatFloats];
        v[0] = corners[i][0];
        v[1] = corners[i][1];
        v[2] = v[3] = v[4] = 0.0f;
        for (int k = 5; k < kFlatFloats; ++k) v[k] = -1.0f;
    }
    g_flat_batch.count = 6;
    g_flat_batch.line_count = 0;
    g_flat_batch.line_mode = 0;
    g_flat_batch.blend = -1;
    g_flat_batch.set_mask = g_glb.set_mask;
    g_flat_batch.depth_mode = 2;
    g_flat_batch.gate = 0;
    g_flat_batch.mark3d = 0;
    flush_flat_batch_impl();
}

}  // namespace

float depth_near_limit(void) {
    static const float near_limit = env_float("PSX_PGXP_DEPTH_NEAR", 1024.0f);
    return near_limit;
}

void depth_request_clear(int reason) {
    if (reason != 0 && !s_depth.in_use) return;
    s_depth.valid = 0;
    s_depth.pending_reason = reason;
}

void depth_before_tri(void) {
    const float* z = g_glb.depth_z;
    const float mean = (z[0] + z[1] + z[2]) * 0.33333334f;
    const float threshold = gl_renderer_settings().pgxp_depth_threshold;
    bool clear = false;
    if (s_depth.in_use && threshold > 0.0f && threshold <= mean - s_depth.previous_mean) {
        s_depth.pending_reason = 3;
        s_depth.previous_mean = mean;
        clear = true;
    } else {
        s_depth.previous_mean = mean;
        clear = !s_depth.valid;
    }
    if (clear) {
        s_depth.valid = 1;
        clear_through_flat_batch();
        ++s_depth.clears;
        ++s_depth.clears_by_reason[s_depth.pending_reason];
        if (FILE* log = pgxp_tri_log()) std::fputs("C\n", log);
    }
    s_depth.in_use = 1;
    ++s_depth.tested;
}

void depth_apply_ex(int depth_mode, int textured) {
    if (depth_mode == 0) return;
    glf.Enable(GL_DEPTH_TEST);
    if (depth_mode == 2) {
        glf.DepthMask(GL_TRUE);
        glf.DepthFunc(GL_ALWAYS);
        glcap_disable(GL_STENCIL_TEST);
        glf.ColorMask(0, 0, 0, 0);
        // The batch draws nothing in this mode: the clear itself, inside the scissored drawing area.
        glf.ClearDepth(1.0);
        glf.Clear(GL_DEPTH_BUFFER_BIT);
        return;
    }
    glf.DepthMask(GL_FALSE);
    glf.DepthFunc(GL_LEQUAL);
    set_zbias(textured, depth_tolerance());
}

void depth_restore_ex(int depth_mode, int textured, int vertex_count) {
    if (depth_mode == 0) return;
    if (depth_mode == 1) {
        // Depth-only pass: the colour pass tested with a near bias and wrote no depth.
        set_zbias(textured, 0.0f);
        const bool stencil = glcap_is_enabled(GL_STENCIL_TEST);
        const bool blend = glcap_is_enabled(GL_BLEND);
        glcap_disable(GL_STENCIL_TEST);
        glcap_disable(GL_BLEND);
        glf.ColorMask(0, 0, 0, 0);
        glf.DepthMask(GL_TRUE);
        if (textured) tex_set_semipass(0);
        glf.DrawArrays(GL_TRIANGLES, 0, vertex_count);
        glf.ColorMask(1, 1, 1, 1);
        if (stencil) glcap_enable(GL_STENCIL_TEST);
        if (blend) glcap_enable(GL_BLEND);
    }
    glf.DepthMask(GL_TRUE);
    glf.Disable(GL_DEPTH_TEST);
    if (depth_mode == 2) glf.ColorMask(1, 1, 1, 1);
}

GlDepthCounters depth_counters(void) {
    GlDepthCounters c;
    c.tested = s_depth.tested;
    c.clears = s_depth.clears;
    for (int i = 0; i < 5; ++i) c.clears_by_reason[i] = s_depth.clears_by_reason[i];
    return c;
}

void depth_state_reset(void) { s_depth = DepthState{}; }
