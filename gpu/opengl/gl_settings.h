// OpenGL renderer settings the front end hands over before the context exists, and the context's
// creation and end.
#pragma once

#include <cstdint>

extern "C" {

void gl_renderer_set_cpu_auth_dual(int on);
int gl_renderer_cpu_auth_dual(void);
// Feature switches. Before the pipeline is ready they only store; afterwards the ones that change
// drawing flush the pending batches and the window queue first.
void gl_renderer_set_pgxp_depth(int on);
int gl_renderer_get_pgxp_depth(void);
void gl_renderer_set_fmv_chroma_smoothing(int on);
int gl_renderer_fmv_chroma_smoothing(void);
// Presents that smoothed a movie picture's chroma.
uint64_t gl_renderer_fmv_chroma_frames(void);
// Anisotropy is clamped to 1..16.
void gl_renderer_set_texture_lod(int enabled, int anisotropy);
int gl_renderer_texture_lod(void);
int gl_renderer_anisotropy(void);
void gl_renderer_set_accurate_blending(int on);
int gl_renderer_accurate_blending(void);
// 0 off, 1 at native pixel positions, 2 at output pixel positions; anything else is 0.
void gl_renderer_set_dithering(unsigned mode);
int gl_renderer_dithering(void);
void gl_renderer_set_pgxp_color_perspective(int on);
int gl_renderer_get_pgxp_color_perspective(void);
// Clamped to 0..2.
void gl_renderer_set_pgxp_seam(int seam);
int gl_renderer_get_pgxp_seam(void);
void gl_renderer_set_pgxp_depth_threshold(float threshold);
void gl_renderer_set_texture_window_batching(int on);
int gl_renderer_get_texture_window_batching(void);
// The fast path of the wide picture; off for titles that mirror the full wide picture.
void gl_renderer_set_wide_fast(int on);
int gl_renderer_get_wide_fast(void);
// Strength is clamped to 0..1.
void gl_renderer_set_scanlines(int on, float strength);
// The enabled flag; the strength goes to `strength` when it is not null.
int gl_renderer_get_scanlines(float* strength);
// Either value 0 or negative gives 4:3.
void gl_renderer_set_display_aspect(int width, int height);
// Not finite gives 1.0; clamped to 0.5..3.0, and within 0.005 of 1.0 is 1.0. A change makes the
// next two presents run even over unchanged VRAM.
void gl_renderer_set_post_gamma(float gamma);
float gl_renderer_get_post_gamma(void);
// 0 immediate, 1 vsync, -1 adaptive; the presenter applies the last one at its next swap.
void gl_renderer_set_swap_interval(int interval);
int gl_renderer_swap_interval(void);
// 0 off, 1 FXAA, 2 FXAA high quality; anything else is 0.
void gl_renderer_set_post_aa(unsigned mode);
int gl_renderer_post_aa(void);
uint64_t gl_renderer_post_aa_passes(void);
// No measurement exists: always 0.
double gl_renderer_post_aa_gpu_us(void);
// The post-effect mask changed: precise vertex data may be wanted again.
void gl_renderer_pgxp_render_wanted_update(void);
// Post-processing settings (gl_postfx.h): bloom strength 0..2 (a non-empty PSX_BLOOM wins) and the
// user preset path (PSX_POST_SHADER, once seen, wins for the run).
void gl_renderer_set_bloom(float strength);
void gl_renderer_set_post_shader(const char* path);
// Installs bezel artwork (RGBA8 rows); 1 done or removed (null image), 0 without a ready renderer.
int gl_renderer_set_bezel(const uint8_t* rgba, int width, int height);
int gl_renderer_has_bezel(void);
// -2 without a context, else the driver's interval.
int gl_renderer_get_swap_interval(void);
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
    float post_gamma = 1.0f;
    int fmv_filter = 0;
    int dynamic_resolution = 0;
    int post_aa = 0;
};

const GlRendererSettings& gl_renderer_settings();
// The dynamic-resolution flag read at init (set through gl_renderer_set_dynamic_resolution).
extern "C" void gl_settings_store_dynamic_resolution(int on);
// The swap watchdog switched vsync off: the stored request becomes 0 without a context change
// (from the swapping thread).
extern "C" void gl_settings_clear_swap_interval(void);
// Tests reset the renderer settings through it.
void gl_renderer_settings_reset();
