// OpenGL renderer: the file-level state its files share (defined once in gl_state.cpp) and the
// helpers every drawing file calls.
#pragma once

#include <GL/glcorearb.h>

#include <atomic>
#include <cstdint>

#include "gpu/opengl/gl_functions.h"

struct SDL_Window;

// An inclusive VRAM rectangle with a valid flag.
struct GlRect {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int valid = 0;
};

// Internal-scale state.
struct GlScaleState {
    int requested_scale = 1;
    int internal_scale = 1;
    int surface_scale = 1;
    int hires_window = 0;
    int gpu_dim_limit = 0;
    uint64_t vram_budget_bytes = 0;
    int scale_clamp_reasons = 0;
    int surface_retries = 0;
    int surface_scale_allocated = 0;
    int dynres_ceiling = 0;
};

// Context, lifetime and the capability cache.
struct GlContextState {
    SDL_Window* window = nullptr;
    void* context = nullptr;
    int initialised = 0;
    int nvidia = 0;
    // Written by the emulation thread and the swap watchdog, read by the present thread.
    std::atomic<int> swap_interval{1};
    std::atomic<uint32_t> swap_interval_changes{0};
    int cap_cache_read = 0;
    int cap_cache_on = 1;
    uint8_t cap_stencil = 0xFF;  // 0 off, 1 on, 0xFF unknown
    uint8_t cap_blend = 0xFF;
    GLuint bezel_tex = 0;
    int hd_texture_mode = 0;
    int hd_texture_switch_pending = 0;
};

// GL objects made by init.
struct GlObjects {
    GLuint present_tex = 0;
    int present_w = 0, present_h = 0;
    GLuint present_prog = 0, present_plain_prog = 0, interp_prog = 0;
    GLuint empty_vao = 0, full_vao = 0;
    GLuint interp_tex[3] = {0, 0, 0};
    GLuint native_tex = 0;  // RGBA8 1024 x 512
    GLuint raw_tex = 0;     // R16UI 1024 x 512
    GLuint raw_fbo = 0;
    GLuint hr_tex = 0, hr_rb = 0, hr_fbo = 0;  // scaled VRAM surface, depth-stencil, framebuffer
    GLuint scratch_tex = 0, scratch_fbo = 0;
    int scratch_w = 0, scratch_h = 0, scratch_refused = 0;
    GLuint flat_prog = 0, tex_prog = 0, copy_prog = 0, wide_copy_prog = 0, pack_prog = 0, stencil_prog = 0;
    GLuint flat_vao = 0, flat_vbo = 0, tex_vao = 0, tex_vbo = 0, copy_vao = 0, copy_vbo = 0;
    uint8_t* staging = nullptr;  // 1024 x 512 x 4 bytes
    GLuint pack_pbo = 0;  // pixel-unpack buffer of the raw mirror's uploads in HD-texture mode
    GLuint hold_tex = 0;  // window copy of the last present
    // The hold record: kind 1 the window copy, 2 a picture (hold_pic, hold_w x hold_h).
    int hold_kind = 0, hold_w = 0, hold_h = 0;
    GLuint hold_pic = 0;
    int hold_four3 = 0, hold_linear = 0;
    GLuint hold_image_tex = 0;  // the interpolation's copy of a held rectangle
    int hold_image_w = 0, hold_image_h = 0;
    GLuint osd_tex = 0;  // overlay images
    int osd_w = 0, osd_h = 0;
    GLuint movie_tex = 0;  // HD movie frames
    int movie_w = 0, movie_h = 0;
    uint64_t movie_identity = 0;
    GLenum last_fbo_status = 0;
};

// Uniform locations (-1 when the program lacks one).
struct GlFlatUniforms {
    GLint bcls = -1, badd = -1, xoff = -1, xhalf = -1, xscale = -1, xcenter = -1, shift = -1, zbias = -1;
    GLint dither = -1, accurate = -1, skip_field = -1, quarter = -1, guard = -1;
};
struct GlTexCommonUniforms {
    GLint bcls = -1, xoff = -1, xhalf = -1, xscale = -1, xcenter = -1, shift = -1, zbias = -1;
    GLint dither = -1, accurate = -1, skip_field = -1, maskset = -1, guard = -1;
};
struct GlCopyUniforms {
    GLint src = -1, stp_pass = -1, maskset = -1, src_div = -1, src_off = -1, shift = -1, xoff = -1, xhalf = -1;
};
struct GlPresentUniforms {
    GLint tex = -1, uv_rect = -1, tex_size = -1, sharp_scale = -1, sharp = -1, gamma = -1, chroma = -1;
    GLint scanline = -1, scanline_strength = -1, scanline_lines = -1, scanline_scale = -1, expand = -1;
};
struct GlPresentPlainUniforms {
    GLint tex = -1, uv_rect = -1, expand = -1;
};
struct GlUniforms {
    GlFlatUniforms flat;
    GlTexCommonUniforms tex;
    GlCopyUniforms copy, wide_copy;
    GLint pack_hr = -1, pack_scale = -1;
    GLint stencil_src = -1, stencil_off = -1;
    GlPresentUniforms present;
    GlPresentPlainUniforms present_plain;
    // Values last written into both draw programs; -2 means unknown.
    int dither_value = -2, accurate_value = -2, skip_field_value = -2;
    float surface_shift = 0.0f, window_shift = 0.0f;
    float guard = 1.0f;  // the largest of 4, 2 and 1 whose guard viewport the device takes
};

// State kept by the back end's state entries.
struct GlDrawState {
    uint16_t* vram = nullptr;
    int texture_filter = 0;
    int semi = 0;
    int blend_mode = 0;
    int set_mask = 0, check_mask = 0;
    int tw_mask_x = 0, tw_mask_y = 0, tw_offset_x = 0, tw_offset_y = 0;
    uint32_t tw_word = 0;
    int mod_r = 128, mod_g = 128, mod_b = 128, raw = 0;
    int precise_on = 0;
    float precise_x[3] = {0, 0, 0}, precise_y[3] = {0, 0, 0};
    int perspective_on = 0;
    float perspective_w[3] = {0, 0, 0};
    int depth_on = 0;
    float depth_z[3] = {0, 0, 0};
    int projected = 0;
    int dither = 0;
    int skip_field = -1;
    int area_x1 = 0, area_y1 = 0, area_x2 = 1023, area_y2 = 511;
    int offset_x = 0, offset_y = 0;
    int gouraud = 0;  // set for the duration of a Gouraud entry
};

// Untextured batch.
// A batch vertex is the six-float flat vertex (x, y, r, g, b, code) followed by the exact walk's
// triangle corners and colours (-1 where the colours are interpolated); a recorded line keeps the
// two six-float ends.
enum { kFlatBatchMax = 8190, kFlatStore = 10920, kFlatLineMax = 1365, kFlatFloats = 12 };
struct GlFlatBatch {
    float verts[kFlatStore * kFlatFloats];
    int count = 0;
    float lines[kFlatLineMax * 12];
    int line_first[kFlatLineMax];
    int line_count = 0;
    int line_mode = 0;  // native two-vertex lines
    int blend = -1;
    int set_mask = 0;
    int depth_mode = 0;
    int gate = 0;
    int mark3d = 0;
};

// Coherence event ring.
struct GlCohEvent {
    uint32_t frame;
    uint8_t kind;
    int16_t x0, y0, x1, y1;
};
enum { kCohRingSize = 65536 };

// Dirty records, pending uploads and the 24-bit display band.
struct GlCoherence {
    GlRect pack;
    GlRect stencil_rebuild;
    int mask_stencil_current = 1;
    GlRect stale;
    int cpu_stale = 0;
    GlRect uploads[16];
    int upload_count = 0;
    int depth24_mode = 0;
    GlRect depth24_band;
    int present_depth24 = 0;
    int rect_keeps_cpu = 0;  // a small flat rectangle kept current on the CPU copy is being drawn
    uint64_t readbacks = 0;
    uint64_t cpu_rects = 0;
    uint64_t coh_total = 0;
    uint64_t prims_marked = 0, prims_culled = 0;
    uint64_t textured_tris = 0;
    GlCohEvent coh_ring[kCohRingSize];
};

// Present bookkeeping.
struct GlPresentState {
    uint64_t cells[32] = {};
    int countdown = 0;
    int state_word = -1;
    int last_x = 0, last_y = 0, last_w = 0, last_h = 0;
    int crop_dx = 0, crop_dy = 0, crop_w = 0, crop_h = 0;
    int viewport_x = 0, viewport_y = 0, viewport_w = 0, viewport_h = 0;
    int xr_ready = 0;  // the last present may go to XR as the native surface
    uint64_t skipped = 0, performed = 0, marks = 0;
    uint64_t chroma_frames = 0;   // presents that smoothed a movie picture's chroma
    uint64_t post_aa_passes = 0;  // counted by the post-processing present
};

extern GlContextState g_gl_ctx;
extern GlScaleState g_gl_scale;
extern GlObjects g_gl;
extern GlUniforms g_gl_u;
extern GlDrawState g_glb;
extern GlFlatBatch g_flat_batch;
extern GlCoherence g_gl_coh;
extern GlPresentState g_gl_present;

// Flush-site tables: 0 textured, 1 untextured.
enum { kSiteTable = 128 };
struct GlSiteEntry {
    uint32_t site;
    uint64_t count;
};
extern GlSiteEntry g_gl_sites[2][kSiteTable];

// Whether the renderer's context exists and init finished.
inline bool gl_ready() { return g_gl_ctx.context != nullptr && g_gl_ctx.initialised != 0; }

// Capability cache.
void glcap_enable(GLenum cap);
void glcap_disable(GLenum cap);
bool glcap_is_enabled(GLenum cap);

// Objects.
GLuint build_program_ex(const char* vertex_source, const char* fragment_source, int dual);
GLuint make_tex(GLenum internal_format, int width, int height, GLenum format, GLenum type);
int make_fbo(GLuint* framebuffer, GLuint colour_texture, GLuint depth_stencil);
// Grows a staging texture to at least want_w x want_h within the GPU limit; 0 (logged once) when refused.
int stage_tex_grow(GLuint texture, int* width, int* height, int want_w, int want_h, const char* label,
                   int* refused_once);
// Every framebuffer bind of the renderer goes through here.
void gl_bind_fb_redirect(GLenum target, GLuint framebuffer);
// Reads a rectangle of the framebuffer (0: the window) into `out` with rows packed, bottom row
// first as GL gives them.
void gl_read_rect(GLuint framebuffer, int x, int y, int w, int h, GLenum format, GLenum type, void* out);
// Reads a rectangle of the framebuffer as packed RGB rows, top row first, into `out` (w x h x 3 bytes).
void gl_read_rgb_top_down(GLuint framebuffer, int x, int y, int w, int h, uint8_t* out);

// Draw state.
void apply_psx_blend(int mode);
// With the untextured program bound: its colours for blend mode `blend` (-1 none).
void flat_set_blend_source(int blend);
void mask_stencil_ex(int set_mask, int check_mask);
// Draws the quad (x0, y0)-(x1, y1) into the vertex buffer bound with the copy vertex array, in the
// two passes of the bound copy program whose pass uniform is `stp_pass`: source texels without
// the mask bit under set_mask, then those with it, stencil marked; check_mask holds in both.
void copy_quad_two_pass(GLint stp_pass, int x0, int y0, int x1, int y1, int set_mask, int check_mask);
// Bloom-source mark passes: colour off, stencil bit 1 replaced where drawn; the flat program's
// u_badd takes `additive`. The end restores the flat program's pass uniforms, colour, blend and mask.
void bcls_begin(int textured, int additive);
void bcls_end_geo(int blend, int set_mask, int check_mask);
void hr_begin(int with_scissor);
void hr_end(void);
// At scale 1, without the wide and window targets, the drawing program in use (its `u_guard` at
// `guard_uniform`) sees a viewport g_gl_u.guard times the VRAM surface, centred on it: no vertex of
// a primitive that can reach VRAM lies outside, so no clipped corner moves an edge off the pixel
// centres the console's walk takes. False when the plain viewport stays; end undoes a begin.
bool hr_guard_begin(GLint guard_uniform);
void hr_guard_end(GLint guard_uniform);

// The software mirror rule: 1 when the software renderer also draws the primitive.
int gl_mirror_wanted(void);
// Runs the software draw with faithful authority in HD-texture mode.
void gl_mirror_enter(int* saved);
void gl_mirror_leave(int saved);
// The entry prologue of drawing, VRAM and scan-out entries.
void glb_prologue(void);
// Clears the one-triangle arming records.
void gl_clear_arming(void);
// Whether CPU-authoritative dual mode, HD-texture mode or the 24-bit band keep the CPU copy current.
bool gl_cpu_copy_authority(void);

// Batches and dirty records.
void flush_flat_batch_impl(void);
// The bloom-source passes over the flat vertices just drawn, when the post-effect mask is wanted and
// no replay runs. mark_mode: 1 marks only (3D batch), 0 clears only under opaque drawing, -1 both.
void flat_bloom_passes(GLenum prim, int n, int lines, int blend, int mark_mode, int set_mask, int check_mask);
void batch_site_note(int table, uint32_t site);
// Notes the site and flushes the untextured, then the textured batch.
void gl_flush_batches(uint32_t site);
void mark_prim_dirty(const int* xs, const int* ys, int n);
int bd_prim_gate(const int* xs, int n, int textured);
void flush_pack_if_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y);
void flush_line_batch(void);

// Untextured draw core; colours are 24-bit (red in bits 0-7).
void gpu_geometry(GLenum mode, const int* xs, const int* ys, const uint32_t* colours, int count, int blend);

// Uploads and coherence.
void rect_add(GlRect* r, int x0, int y0, int x1, int y1);
void up_add(int x0, int y0, int x1, int y1);
void up_add_transfer(int x, int y, int w, int h);
void flush_cpu_upload(void);
void pack_flush(void);
// The upload counters (PSX_RUNTIME_PERF_DIAG: on when set, non-empty and not beginning with '0')
// and the buffered raw uploads (PSX_GL_PBO_UPLOAD: off only when it begins with '0'); each is read
// from the environment on first use unless configured first. Configuring the counters zeroes them.
void gl_uploads_perf_configure(const char* diag);
void gl_uploads_pbo_configure(const char* pbo);
void coh_push(uint8_t kind, int x0, int y0, int x1, int y1);
// Marks VRAM rows first..last (clipped) as rewritten in the raw mirror or the CPU copy, so that
// the display ring reads them again; the render thread's own rewrites are left to the marks of
// its acquire and stop.
void gl_rows_rewritten(int first, int last);
void gl_stale_grow(int x0, int y0, int x1, int y1);
void gl_stale_clear(void);
void depth24_mark_scanout_band(void);
void ensure_cpu(void);
extern "C" void depth24_upload_policy(void);

// Present's changed-cell map.
void present_dirty_rect(int x0, int y0, int x1, int y1, int set);

// Uniforms shared by the draw programs.
void gl_apply_shared_uniforms(int force);

// The stored swap interval changed: apply it when a context exists.
void gl_context_swap_interval_changed(int interval);
// The acquire prologue of public entries.
void gl_acquire(const char* reason);
