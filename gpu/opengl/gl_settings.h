// OpenGL renderer settings the front end hands over before the context exists, and the context's
// creation and end.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

void gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_cpu_auth_dual(void);
void gl_renderer_set_pgxp_depth(int on);
void gl_renderer_set_fmv_chroma_smoothing(int on);
void gl_renderer_set_texture_lod(int bias, int anisotropy);
void gl_renderer_set_accurate_blending(int on);
void gl_renderer_set_dithering(int on);
void gl_renderer_set_pgxp_color_perspective(int on);
void gl_renderer_set_pgxp_seam(int seam);
void gl_renderer_set_pgxp_depth_threshold(float threshold);
void gl_renderer_set_texture_window_batching(int on);
// The fast path of the wide picture; off for titles that mirror the full wide picture.
void gl_renderer_set_wide_fast(int on);
void gl_renderer_set_scanlines(int on, float strength);
void gl_renderer_set_display_aspect(int width, int height);
// 0 immediate, 1 vsync, -1 adaptive; the presenter applies the last one at its next swap.
void gl_renderer_set_swap_interval(int interval);
int gl_renderer_swap_interval(void);
void gl_renderer_set_dynamic_resolution(int on);
void gl_renderer_set_post_aa(int mode);
void gl_renderer_set_bloom(float strength);
void gl_renderer_set_post_shader(const char* path);
// Installs bezel artwork (RGBA8 rows); 1 done or removed (null image), 0 without a ready renderer.
int gl_renderer_set_bezel(const uint8_t* rgba, int width, int height);
int gl_renderer_has_bezel(void);
// -2 without a context, else the driver's interval.
int gl_renderer_get_swap_interval(void);
void gl_renderer_set_interpolation(int enabled, int mode, double display_hz, double present_hz, double guest_hz);
void gl_renderer_set_interpolation_source(int source);
// 1 when the context was made on the window (an SDL window) and the renderer is ready; 0 when the
// software back end must draw instead.
int gl_renderer_init_context(void* window);
void gl_renderer_shutdown(void);
void gl_renderer_render_thread_stop(void);
// Texture banks are usable: the renderer is active outside HD-texture mode (in CPU-authoritative
// dual mode only for a netplay run that needs them).
int gl_renderer_texture_banks_supported(void);
// The active back end keeps texture banks for netplay: only the OpenGL renderer does.
int psx_mod_texture_banks_supported(void);

}  // extern "C"

// What the setters stored, for the context's creation.
struct GlRendererSettings {
    int cpu_auth_dual = 0;
    int pgxp_depth = 0;
    int fmv_chroma_smoothing = 0;
    int texture_lod = 0;
    int anisotropy = 1;
    int accurate_blending = 1;
    int dithering = 1;
    int pgxp_color_perspective = 0;
    int pgxp_seam = 0;
    float pgxp_depth_threshold = 4096.0f;
    int texture_window_batching = 1;
    int wide_fast = 1;
    int scanlines = 0;
    float scanline_strength = 0.5f;
    int aspect_w = 4;
    int aspect_h = 3;
    int swap_interval = 1;
    int dynamic_resolution = 0;
    int post_aa = 0;
    float bloom = 0.0f;
    std::string post_shader;
};

const GlRendererSettings& gl_renderer_settings();
void gl_renderer_settings_reset();
