// OpenGL renderer settings: stored until the context is made, read by its creation.
#include "gpu/opengl/gl_settings.h"

#include "gpu/opengl/gl_internal.h"

namespace {
GlRendererSettings s_gl;
}

extern "C" {

void gl_renderer_set_cpu_auth_dual(int on) {
    if (g_gl_ctx.context != nullptr) gl_acquire("set_cpu_auth_dual");
    s_gl.cpu_auth_dual = on ? 1 : 0;
    if (on) gl_stale_clear();
}
int gl_renderer_cpu_auth_dual(void) { return s_gl.cpu_auth_dual; }
void gl_renderer_set_pgxp_depth(int on) { s_gl.pgxp_depth = on ? 1 : 0; }
void gl_renderer_set_fmv_chroma_smoothing(int on) { s_gl.fmv_chroma_smoothing = on ? 1 : 0; }
void gl_renderer_set_texture_lod(int bias, int anisotropy) {
    s_gl.texture_lod = bias;
    s_gl.anisotropy = anisotropy;
}
void gl_renderer_set_accurate_blending(int on) { s_gl.accurate_blending = on ? 1 : 0; }
void gl_renderer_set_dithering(int on) { s_gl.dithering = on; }
void gl_renderer_set_pgxp_color_perspective(int on) { s_gl.pgxp_color_perspective = on ? 1 : 0; }
void gl_renderer_set_pgxp_seam(int seam) { s_gl.pgxp_seam = seam; }
void gl_renderer_set_pgxp_depth_threshold(float threshold) { s_gl.pgxp_depth_threshold = threshold; }
void gl_renderer_set_texture_window_batching(int on) { s_gl.texture_window_batching = on ? 1 : 0; }
void gl_renderer_set_wide_fast(int on) { s_gl.wide_fast = on ? 1 : 0; }
void gl_renderer_set_scanlines(int on, float strength) {
    s_gl.scanlines = on ? 1 : 0;
    if (strength >= 0.0f && strength <= 1.0f) s_gl.scanline_strength = strength;
}
void gl_renderer_set_display_aspect(int width, int height) {
    s_gl.aspect_w = width;
    s_gl.aspect_h = height;
}
void gl_renderer_set_swap_interval(int interval) {
    s_gl.swap_interval = interval;
    gl_context_swap_interval_changed(interval);
}
int gl_renderer_swap_interval(void) { return s_gl.swap_interval; }
void gl_renderer_set_dynamic_resolution(int on) { s_gl.dynamic_resolution = on ? 1 : 0; }
void gl_renderer_set_post_aa(int mode) { s_gl.post_aa = mode; }
void gl_renderer_set_bloom(float strength) { s_gl.bloom = strength; }
void gl_renderer_set_post_shader(const char* path) { s_gl.post_shader = path ? path : ""; }
void gl_renderer_set_interpolation(int, int, double, double, double) {}
void gl_renderer_set_interpolation_source(int) {}

}  // extern "C"

const GlRendererSettings& gl_renderer_settings() { return s_gl; }
void gl_renderer_settings_reset() { s_gl = GlRendererSettings{}; }
