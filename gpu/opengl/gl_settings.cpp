// OpenGL renderer feature settings: stored until the context is made, read by its creation, and
// applied to the draw programs once it exists.
#include "gpu/opengl/gl_settings.h"

#include <atomic>
#include <cmath>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/postfx/gl_postfx.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_passes.h"
#include "gpu/opengl/presenting/gl_window_swap.h"

namespace {

constexpr uint32_t kSiteTextureLod = 0x0C01;
constexpr uint32_t kSiteAccurate = 0x0C02;
constexpr uint32_t kSiteDithering = 0x0C03;

GlRendererSettings s_gl;
// The requested swap interval; the swap watchdog clears it from the swapping thread.
std::atomic<int> s_swap_interval{1};
std::atomic<int> s_render_wanted{0};

// Draws what is pending with the old value; before the pipeline is ready there is nothing to draw.
void flush_before_change(uint32_t site) {
    if (!gl_ready()) return;
    gl_flush_batches(site);
    hiw_flush_queue();
}

}  // namespace

extern "C" {

void gl_renderer_set_cpu_auth_dual(int on) {
    if (g_gl_ctx.context != nullptr) gl_acquire("set_cpu_auth_dual");
    s_gl.cpu_auth_dual = on ? 1 : 0;
    if (on) gl_stale_clear();
}
int gl_renderer_cpu_auth_dual(void) { return s_gl.cpu_auth_dual; }

void gl_renderer_pgxp_render_wanted_update(void) {
    const int wanted = s_gl.pgxp_depth || s_gl.pgxp_color_perspective || s_gl.pgxp_seam != 0 || pfx_mask_wanted();
    s_render_wanted.store(wanted ? 1 : 0, std::memory_order_release);
}
int gl_renderer_pgxp_render_wanted(void) { return s_render_wanted.load(std::memory_order_acquire); }

void gl_renderer_set_pgxp_depth(int on) {
    gl_acquire("set_pgxp_depth");
    s_gl.pgxp_depth = on ? 1 : 0;
    depth_request_clear(0);
    gl_renderer_pgxp_render_wanted_update();
}
int gl_renderer_get_pgxp_depth(void) { return s_gl.pgxp_depth; }

void gl_renderer_set_pgxp_color_perspective(int on) {
    gl_acquire("set_pgxp_color_perspective");
    s_gl.pgxp_color_perspective = on ? 1 : 0;
    gl_renderer_pgxp_render_wanted_update();
}
int gl_renderer_get_pgxp_color_perspective(void) { return s_gl.pgxp_color_perspective; }

void gl_renderer_set_pgxp_seam(int seam) {
    gl_acquire("set_pgxp_seam");
    s_gl.pgxp_seam = seam < 0 ? 0 : (seam > 2 ? 2 : seam);
    gl_renderer_pgxp_render_wanted_update();
}
int gl_renderer_get_pgxp_seam(void) { return s_gl.pgxp_seam; }

void gl_renderer_set_pgxp_depth_threshold(float threshold) {
    gl_acquire("set_pgxp_depth_threshold");
    s_gl.pgxp_depth_threshold = threshold;
}

void gl_renderer_set_fmv_chroma_smoothing(int on) {
    gl_acquire("fmv_chroma");
    s_gl.fmv_chroma_smoothing = on ? 1 : 0;
}
int gl_renderer_fmv_chroma_smoothing(void) { return s_gl.fmv_chroma_smoothing; }
uint64_t gl_renderer_fmv_chroma_frames(void) {
    gl_acquire("fmv_chroma_stats");
    return g_gl_present.chroma_frames;
}

void gl_renderer_set_texture_lod(int enabled, int anisotropy) {
    gl_acquire("texture_lod");
    flush_before_change(kSiteTextureLod);
    s_gl.texture_lod = enabled ? 1 : 0;
    s_gl.anisotropy = anisotropy < 2 ? 1 : (anisotropy > 16 ? 16 : anisotropy);
    if (gl_ready()) tex_apply_anisotropy();
}
int gl_renderer_texture_lod(void) { return s_gl.texture_lod; }
int gl_renderer_anisotropy(void) { return s_gl.anisotropy; }

void gl_renderer_set_accurate_blending(int on) {
    gl_acquire("accurate_blending");
    flush_before_change(kSiteAccurate);
    s_gl.accurate_blending = on ? 1 : 0;
    gl_apply_shared_uniforms(0);
}
int gl_renderer_accurate_blending(void) { return s_gl.accurate_blending; }

void gl_renderer_set_dithering(unsigned mode) {
    gl_acquire("dithering");
    const int value = (mode == 1 || mode == 2) ? static_cast<int>(mode) : 0;
    if (value == s_gl.dithering) return;
    flush_before_change(kSiteDithering);
    s_gl.dithering = value;
    gl_apply_shared_uniforms(0);
}
int gl_renderer_dithering(void) { return s_gl.dithering; }

void gl_renderer_set_texture_window_batching(int on) {
    gl_acquire("set_texture_window_batching");
    s_gl.texture_window_batching = on ? 1 : 0;
}
int gl_renderer_get_texture_window_batching(void) { return s_gl.texture_window_batching; }

void gl_renderer_set_wide_fast(int on) {
    gl_acquire("set_wide_fast");
    s_gl.wide_fast = on ? 1 : 0;
}
int gl_renderer_get_wide_fast(void) { return s_gl.wide_fast; }

void gl_renderer_set_scanlines(int on, float strength) {
    gl_acquire("set_scanlines");
    s_gl.scanlines = on ? 1 : 0;
    s_gl.scanline_strength = strength < 0.0f ? 0.0f : (strength > 1.0f ? 1.0f : strength);
}
int gl_renderer_get_scanlines(float* strength) {
    if (strength != nullptr) *strength = s_gl.scanline_strength;
    return s_gl.scanlines;
}

void gl_renderer_set_display_aspect(int width, int height) {
    gl_acquire("set_display_aspect");
    const bool valid = width > 0 && height > 0;
    s_gl.aspect_w = valid ? width : 4;
    s_gl.aspect_h = valid ? height : 3;
}

void gl_renderer_set_post_gamma(float gamma) {
    gl_acquire("set_post_gamma");
    float value = std::isfinite(gamma) ? gamma : 1.0f;
    value = value < 0.5f ? 0.5f : (value > 3.0f ? 3.0f : value);
    if (std::fabs(value - 1.0f) < 0.005f) value = 1.0f;
    if (value == s_gl.post_gamma) return;
    s_gl.post_gamma = value;
    // The picture changes although VRAM does not: the next two presents must run.
    for (uint64_t& row : g_gl_present.cells) row = ~0ull;
    g_gl_present.state_word = -1;
    g_gl_present.countdown = 2;
    g_gl.hold_kind = 0;
}
float gl_renderer_get_post_gamma(void) { return s_gl.post_gamma; }

void gl_renderer_set_fmv_filter(unsigned filter) {
    gl_acquire("set_fmv_filter");
    if (filter <= 3) s_gl.fmv_filter = static_cast<int>(filter);
}

void gl_renderer_set_swap_interval(int interval) {
    // Once the swap watchdog switched driver vsync off, no request brings the stalls back.
    if (swap_watchdog_vsync_off()) interval = 0;
    s_swap_interval = interval;
    gl_context_swap_interval_changed(interval);
}
int gl_renderer_swap_interval(void) { return s_swap_interval.load(); }
void gl_settings_clear_swap_interval(void) { s_swap_interval = 0; }
void gl_settings_store_dynamic_resolution(int on) { s_gl.dynamic_resolution = on ? 1 : 0; }

void gl_renderer_set_post_aa(unsigned mode) {
    gl_acquire("post_aa");
    s_gl.post_aa = mode <= 2 ? static_cast<int>(mode) : 0;
    pfx_wants_update();
}
int gl_renderer_post_aa(void) {
    gl_acquire("post_aa");
    return s_gl.post_aa;
}
uint64_t gl_renderer_post_aa_passes(void) {
    gl_acquire("post_aa_stats");
    return g_gl_present.post_aa_passes;
}
double gl_renderer_post_aa_gpu_us(void) { return 0.0; }

}  // extern "C"

const GlRendererSettings& gl_renderer_settings() { return s_gl; }
void gl_renderer_settings_reset() {
    s_gl = GlRendererSettings{};
    s_swap_interval = 1;
    gl_renderer_pgxp_render_wanted_update();
}
