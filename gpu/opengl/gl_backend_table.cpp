// The OpenGL back-end table, its state entries and the rules shared by every drawing entry.
#include <algorithm>

#include "gpu/opengl/gl_backend_entries.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/software/sw_backend.h"

namespace {

constexpr uint32_t kSiteMaskCheck = 0x0201;
constexpr uint32_t kSiteSkipField = 0x0202;
constexpr uint32_t kSiteDrawArea = 0x0203;
constexpr uint32_t kSiteDrawOffset = 0x0204;

bool positive(float v) { return v > 0.0f; }

}  // namespace

extern "C" {

void glb_init(uint16_t* vram) {
    g_glb.vram = vram;
    sw_renderer_init(vram);
}

void glb_set_scale(int n) {
    g_gl_scale.requested_scale = std::clamp(n, 1, 32);
    sw_renderer_set_scale(1);
}

int glb_scale(void) { return g_gl_scale.internal_scale; }

// Values outside the modes 0..3 store 0 (nearest); the software renderer still filters for any
// non-zero value.
void glb_set_texture_filter(int m) {
    g_glb.texture_filter = (m >= 0 && m < 4) ? m : 0;
    sw_set_texture_filter(m != 0);
}

int glb_texture_filter(void) { return g_glb.texture_filter; }

void glb_set_semi_transparency(int enabled, int mode) {
    g_glb.semi = enabled;
    g_glb.blend_mode = mode & 3;
    sw_set_semi_transparency(enabled, mode);
}

void glb_set_mask_bits(int set_mask, int check_mask) {
    const int check = check_mask != 0;
    if (check != g_glb.check_mask && gl_ready()) gl_flush_batches(kSiteMaskCheck);
    if (check && !g_glb.check_mask && gl_ready()) {
        flush_cpu_upload();
        rebuild_mask_stencils();
    }
    g_glb.set_mask = set_mask != 0;
    g_glb.check_mask = check;
    sw_set_mask_bits(set_mask, check_mask);
}

void glb_set_texture_window(uint32_t word) {
    g_glb.tw_word = word & 0xFFFFF;
    g_glb.tw_mask_x = word & 31;
    g_glb.tw_mask_y = (word >> 5) & 31;
    g_glb.tw_offset_x = (word >> 10) & 31;
    g_glb.tw_offset_y = (word >> 15) & 31;
    sw_set_texture_window(word);
}

void glb_set_color_modulation(int r, int g, int b, int raw) {
    g_glb.mod_r = r;
    g_glb.mod_g = g;
    g_glb.mod_b = b;
    g_glb.raw = raw;
    sw_set_color_modulation(r, g, b, raw);
}

void glb_set_precise_triangle(int enable, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    g_glb.precise_on = enable != 0;
    if (enable) {
        const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
        for (int i = 0; i < 3; ++i) {
            g_glb.precise_x[i] = static_cast<float>(xs[i]) / 65536.0f;
            g_glb.precise_y[i] = static_cast<float>(ys[i]) / 65536.0f;
        }
    }
    sw_set_precise_triangle(enable, x0, y0, x1, y1, x2, y2);
}

void glb_set_perspective_triangle(int enable, float w0, float w1, float w2) {
    g_glb.perspective_on = enable != 0 && positive(w0) && positive(w1) && positive(w2);
    g_glb.perspective_w[0] = w0;
    g_glb.perspective_w[1] = w1;
    g_glb.perspective_w[2] = w2;
    sw_set_perspective_triangle(enable, w0, w1, w2);
}

void glb_set_depth_triangle(int enable, float z0, float z1, float z2) {
    g_glb.depth_on = enable != 0 && positive(z0) && positive(z1) && positive(z2);
    g_glb.depth_z[0] = z0;
    g_glb.depth_z[1] = z1;
    g_glb.depth_z[2] = z2;
}

void glb_set_dither(int enabled) { g_glb.dither = enabled != 0; }

void glb_set_skip_field(int parity) {
    const int value = parity < 0 ? -1 : (parity & 1);
    if (value == g_glb.skip_field) return;
    if (!gl_ready()) {
        g_glb.skip_field = value;
        return;
    }
    gl_flush_batches(kSiteSkipField);
    hiw_flush_queue();
    g_glb.skip_field = value;
    gl_apply_shared_uniforms(0);
}

void glb_set_draw_area(int x1, int y1, int x2, int y2) {
    if (x1 != g_glb.area_x1 || y1 != g_glb.area_y1 || x2 != g_glb.area_x2 || y2 != g_glb.area_y2) {
        depth_request_clear(1);
        if (gl_ready()) gl_flush_batches(kSiteDrawArea);
        g_glb.area_x1 = x1;
        g_glb.area_y1 = y1;
        g_glb.area_x2 = x2;
        g_glb.area_y2 = y2;
    }
    sw_set_draw_area(x1, y1, x2, y2);
}

void glb_get_draw_area(int* x1, int* y1, int* x2, int* y2) { sw_get_draw_area(x1, y1, x2, y2); }

void glb_set_draw_offset(int x, int y) {
    if (x != g_glb.offset_x || y != g_glb.offset_y) {
        if (gl_ready()) gl_flush_batches(kSiteDrawOffset);
        g_glb.offset_x = x;
        g_glb.offset_y = y;
    }
    sw_set_draw_offset(x, y);
}

extern const GpuBackend GL_BACKEND = {
    "opengl",
    glb_init,                           // 1
    glb_set_scale,                      // 2
    glb_scale,                          // 3
    glb_set_texture_filter,             // 4
    glb_texture_filter,                 // 5
    glb_set_semi_transparency,          // 6
    glb_set_mask_bits,                  // 7
    glb_set_texture_window,             // 8
    glb_set_color_modulation,           // 9
    glb_set_precise_triangle,           // 10
    glb_set_perspective_triangle,       // 11
    glb_set_dither,                     // 12
    glb_set_skip_field,                 // 13
    glb_fill_rect,                      // 14
    glb_copy_rect,                      // 15
    glb_draw_flat_triangle,             // 16
    glb_draw_gouraud_triangle,          // 17
    glb_draw_textured_triangle,         // 18
    glb_draw_shaded_textured_triangle,  // 19
    glb_draw_flat_rect,                 // 20
    glb_draw_textured_rect,             // 21
    glb_draw_textured_rect_scaled,      // 22
    glb_draw_line,                      // 23
    glb_draw_shaded_line,               // 24
    glb_render_display,                 // 25
    glb_render_display_hires,           // 26
    glb_vram_write,                     // 27
    glb_vram_read,                      // 28
    glb_vram_transfer_in,               // 29
    glb_vram_transfer_out,              // 30
    glb_set_draw_area,                  // 31
    glb_get_draw_area,                  // 32
    glb_set_draw_offset,                // 33
    glb_wide_configure,                 // 34
    glb_wide_set_view,                  // 35
    glb_wide_set_target,                // 36
    glb_wide_disable_target,            // 37
    glb_wide_clear,                     // 38
    glb_wide_clear_margins,             // 39
    glb_render_wide_display,            // 40
    glb_wide_dump_full,                 // 41
    glb_set_depth_triangle,             // 42
    nullptr,                            // 43 replacement-texture notes: the recording table only
    nullptr,                            // 44 open upload: the recording table only
    glb_wide_feedback_rect,             // 45
    depth24_upload_policy,              // 46
};

}  // extern "C"

bool gl_cpu_copy_authority(void) {
    return gl_renderer_cpu_auth_dual() != 0 || g_gl_ctx.hd_texture_mode != 0 || g_gl_coh.depth24_mode != 0;
}

int gl_mirror_wanted(void) {
    if (!gl_ready() || g_gl_coh.depth24_mode) return 1;
    return (gl_renderer_cpu_auth_dual() || g_gl_ctx.hd_texture_mode) && !render_pass_open() && !fg_replay_running();
}

void gl_mirror_enter(int* saved) {
    *saved = sw_faithful_authority();
    if (g_gl_ctx.hd_texture_mode) sw_set_faithful_authority(1);
}

void gl_mirror_leave(int saved) {
    if (g_gl_ctx.hd_texture_mode) sw_set_faithful_authority(saved);
}

void glb_prologue(void) { depth24_upload_policy(); }

void gl_clear_arming(void) {
    g_glb.precise_on = 0;
    g_glb.perspective_on = 0;
    g_glb.projected = 0;
    g_glb.depth_on = 0;
}

void gl_apply_shared_uniforms(int force) {
    if (!gl_ready() && !force) return;
    const GlRendererSettings& s = gl_renderer_settings();
    if (force) g_gl_u.dither_value = g_gl_u.accurate_value = g_gl_u.skip_field_value = -2;
    const bool changed = s.dithering != g_gl_u.dither_value || s.accurate_blending != g_gl_u.accurate_value ||
                         g_glb.skip_field != g_gl_u.skip_field_value;
    if (!changed) return;
    GLint current = 0;
    glf.GetIntegerv(GL_CURRENT_PROGRAM, &current);
    glf.UseProgram(g_gl.flat_prog);
    glf.Uniform1i(g_gl_u.flat.dither, s.dithering);
    glf.Uniform1i(g_gl_u.flat.accurate, s.accurate_blending);
    glf.Uniform1i(g_gl_u.flat.skip_field, g_glb.skip_field);
    glf.UseProgram(g_gl.tex_prog);
    glf.Uniform1i(g_gl_u.tex.dither, s.dithering);
    glf.Uniform1i(g_gl_u.tex.accurate, s.accurate_blending);
    glf.Uniform1i(g_gl_u.tex.skip_field, g_glb.skip_field);
    glf.UseProgram(static_cast<GLuint>(current));
    g_gl_u.dither_value = s.dithering;
    g_gl_u.accurate_value = s.accurate_blending;
    g_gl_u.skip_field_value = g_glb.skip_field;
}
