// Untextured primitives: the back-end entries, the untextured draw core and the flat rectangle.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gpu/opengl/drawing/gl_batch_queue.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_seam.h"
#include "gpu/opengl/textured/gl_textured_tri_log.h"
#include "gpu/software/sw_backend.h"
#include "runtime/env_switch.h"

namespace {

constexpr uint32_t kSiteGeometryTextured = 0x0301;
constexpr uint32_t kSiteGeometryImmediate = 0x0302;
constexpr uint32_t kSiteThinLine = 0x0303;
constexpr uint32_t kSiteLineQuad = 0x0304;
constexpr uint32_t kSiteTriangle = 0x0305;
constexpr uint32_t kSiteLineBatch = 0x0306;

uint32_t rgb24_from_555(uint16_t c) {
    return static_cast<uint32_t>((c & 31) << 3) | static_cast<uint32_t>(((c >> 5) & 31) << 3) << 8 |
           static_cast<uint32_t>(((c >> 10) & 31) << 3) << 16;
}

float pgxp_depth_near() {
    static const float near = [] {
        const char* v = env_switch_text("PSX_PGXP_DEPTH_NEAR");
        return (v == nullptr || *v == '\0') ? 1024.0f : static_cast<float>(std::atof(v));
    }();
    return near;
}

// The base vertex code: mask bit and dither eligibility.
float base_code() {
    const bool dither = gl_renderer_settings().dithering != 0 && g_glb.gouraud && g_glb.dither;
    return static_cast<float>(g_glb.set_mask) + (dither ? 262144.0f : 0.0f);
}

// The depth code of a 3D vertex with depth z.
float depth_code(float z) {
    const int m = g_glb.set_mask;
    const int cp = gl_renderer_settings().pgxp_color_perspective != 0;
    const int d = gl_renderer_settings().dithering != 0 && g_glb.gouraud && g_glb.dither;
    if (z <= 65535.0f) return static_cast<float>(m) + 262144.0f * d + (z > 0.0f ? 2.0f * (z + 65536.0f * cp) : 0.0f);
    const float zf = z + 2.0f;
    uint32_t bits = 0;
    std::memcpy(&bits, &zf, 4);
    bits = (bits & 0x7FFFFFF8u) | static_cast<uint32_t>(m) | static_cast<uint32_t>(cp << 1) |
           static_cast<uint32_t>(d << 2) | 0x80000000u;
    float a = 0.0f;
    std::memcpy(&a, &bits, 4);
    return a;
}

void put_vertex(float* v, float x, float y, uint32_t colour, float code) {
    v[0] = x;
    v[1] = y;
    v[2] = static_cast<float>(colour & 0xFF) / 255.0f;
    v[3] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    v[4] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    v[5] = code;
}

// A batch vertex: the flat vertex, no exact walk.
void put_batch_vertex(float* v, float x, float y, uint32_t colour, float code) {
    put_vertex(v, x, y, colour, code);
    for (int i = 6; i < kFlatFloats; ++i) v[i] = -1.0f;
}

// Whether a primitive with these integer corners is drawn into the scaled surface at scale 1, where
// the shader walks it as the software rasteriser does.
bool exact_walk_wanted(const int* xs, const int* ys, int count) {
    const auto [x_lo, x_hi] = std::minmax_element(xs, xs + count);
    const auto [y_lo, y_hi] = std::minmax_element(ys, ys + count);
    return g_gl_scale.internal_scale == 1 && g_gl_scale.surface_scale == 1 && !hiw_active() &&
           !wide_target_active() && *x_hi - *x_lo <= 1023 && *y_hi - *y_lo <= 511 && *x_lo >= -2048 &&
           *y_lo >= -2048 && *x_hi < 2048 && *y_hi < 2048;
}

// At scale 1 a Gouraud triangle with integer corners takes the software walk's colours in the
// shader: each vertex carries the corners and the 24-bit colours.
void put_exact(float* tri, const int* xs, const int* ys, const uint32_t* colours, bool precise) {
    const bool exact =
        g_glb.gouraud && !precise && !g_glb.depth_on && !g_glb.perspective_on && exact_walk_wanted(xs, ys, 3);
    if (!exact) return;
    for (int v = 0; v < 3; ++v) {
        for (int i = 0; i < 3; ++i) {
            tri[v * kFlatFloats + 6 + i] = static_cast<float>((xs[i] + 2048) | (ys[i] + 2048) << 12);
            tri[v * kFlatFloats + 9 + i] = static_cast<float>(colours[i] & 0xFFFFFF);
        }
    }
}

bool batch_key_matches(int line_mode, int blend, int depth_mode, int gate, int mark3d) {
    const GlFlatBatch& b = g_flat_batch;
    return b.line_mode == line_mode && b.blend == blend && b.set_mask == g_glb.set_mask && b.gate == gate &&
           b.depth_mode == depth_mode && b.mark3d == mark3d;
}

void set_key(int line_mode, int blend, int depth_mode, int gate, int mark3d) {
    GlFlatBatch& b = g_flat_batch;
    b.line_mode = line_mode;
    b.blend = blend;
    b.set_mask = g_glb.set_mask;
    b.gate = gate;
    b.depth_mode = depth_mode;
    b.mark3d = mark3d;
}

void batched_line_quad(const int* xs, const int* ys, const uint32_t* colours, int blend) {
    const float p0x = static_cast<float>(xs[0]) + 0.5f, p0y = static_cast<float>(ys[0]) + 0.5f;
    const float p1x = static_cast<float>(xs[1]) + 0.5f, p1y = static_cast<float>(ys[1]) + 0.5f;
    const float dx = p1x - p0x, dy = p1y - p0y;
    float stx, sty, hx, hy;
    if (std::fabs(dx) >= std::fabs(dy)) {
        stx = dx < 0.0f ? -0.5f : 0.5f;
        sty = dx == 0.0f ? 0.0f : dy * stx / dx;
        hx = 0.0f;
        hy = 0.5f;
    } else {
        sty = dy < 0.0f ? -0.5f : 0.5f;
        stx = dx * sty / dy;
        hx = 0.5f;
        hy = 0.0f;
    }
    const float sx = p0x - stx, sy = p0y - sty, ex = p1x + stx, ey = p1y + sty;
    GlFlatBatch& b = g_flat_batch;
    if (b.count > 0 && !(b.line_mode == 0 && b.blend == blend && b.set_mask == g_glb.set_mask && b.gate == 0 &&
                         b.depth_mode == 0)) {
        batch_site_note(1, kSiteLineQuad);
        flush_flat_batch_impl();
    }
    if (b.count >= 8185) {
        batch_site_note(1, kSiteLineQuad);
        flush_flat_batch_impl();
    }
    const int mark3d = b.count > 0 ? b.mark3d : 0;
    set_key(0, blend, 0, 0, mark3d);
    const float code = base_code();
    if (g_gl_scale.hires_window && b.line_count < kFlatLineMax) {
        float* l = b.lines + b.line_count * 12;
        put_vertex(l, static_cast<float>(xs[0]), static_cast<float>(ys[0]), colours[0], code);
        put_vertex(l + 6, static_cast<float>(xs[1]), static_cast<float>(ys[1]), colours[1], code);
        b.line_first[b.line_count++] = b.count;
    }
    const float quad[6][2] = {{sx - hx, sy - hy}, {ex - hx, ey - hy}, {sx + hx, sy + hy},
                              {ex - hx, ey - hy}, {sx + hx, sy + hy}, {ex + hx, ey + hy}};
    const int ends[6] = {0, 1, 0, 1, 0, 1};
    for (int i = 0; i < 6; ++i)
        put_batch_vertex(b.verts + (b.count++) * kFlatFloats, quad[i][0], quad[i][1], colours[ends[i]], code);
}

// A line at scale 1: a band one pixel either side of it, two triangles whose vertices carry the
// ends and 15-bit colours, so that the shader keeps the software rasteriser's points and colours.
void batched_exact_line(const int* xs, const int* ys, const uint32_t* colours, int blend) {
    GlFlatBatch& b = g_flat_batch;
    // A 2D primitive: it never joins a batch that marks 3D pixels for bloom.
    if (b.count > 0 && !batch_key_matches(0, blend, 0, 0, 0)) {
        batch_site_note(1, kSiteLineQuad);
        flush_flat_batch_impl();
    }
    if (b.count >= 8185) {
        batch_site_note(1, kSiteLineQuad);
        flush_flat_batch_impl();
    }
    set_key(0, blend, 0, 0, 0);
    const float x0 = static_cast<float>(xs[0]), y0 = static_cast<float>(ys[0]);
    const float x1 = static_cast<float>(xs[1]), y1 = static_cast<float>(ys[1]);
    const int dx = std::abs(xs[1] - xs[0]), dy = std::abs(ys[1] - ys[0]);
    // Half a pixel past each end along the longer axis, one pixel across the shorter one.
    float corners[4][2];
    if (dx >= dy) {
        const float s = xs[1] < xs[0] ? -0.5f : 0.5f, slope = dx == 0 ? 0.0f : (y1 - y0) / (x1 - x0);
        const float xa = x0 - s, xb = x1 + s, ya = y0 - s * slope, yb = y1 + s * slope;
        const float c[4][2] = {{xa, ya - 1.0f}, {xb, yb - 1.0f}, {xb, yb + 1.0f}, {xa, ya + 1.0f}};
        std::memcpy(corners, c, sizeof c);
    } else {
        const float s = ys[1] < ys[0] ? -0.5f : 0.5f, slope = (x1 - x0) / (y1 - y0);
        const float ya = y0 - s, yb = y1 + s, xa = x0 - s * slope, xb = x1 + s * slope;
        const float c[4][2] = {{xa - 1.0f, ya}, {xb - 1.0f, yb}, {xb + 1.0f, yb}, {xa + 1.0f, ya}};
        std::memcpy(corners, c, sizeof c);
    }
    const auto five = [](uint32_t c) {
        return static_cast<float>((c >> 3 & 31) | (c >> 11 & 31) << 5 | (c >> 19 & 31) << 10);
    };
    const float code = base_code();
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        float* v = b.verts + (b.count++) * kFlatFloats;
        put_vertex(v, corners[order[i]][0], corners[order[i]][1], colours[0], code);
        v[6] = static_cast<float>((xs[0] + 2048) | (ys[0] + 2048) << 12);
        v[7] = static_cast<float>((xs[1] + 2048) | (ys[1] + 2048) << 12);
        v[8] = -2.0f;
        v[9] = five(colours[0]);
        v[10] = five(colours[1]);
        v[11] = 0.0f;
    }
}

void batched_thin_line(const int* xs, const int* ys, const uint32_t* colours, int blend) {
    GlFlatBatch& b = g_flat_batch;
    if (b.count > 0 && !(b.line_mode == 1 && b.blend == blend && b.set_mask == g_glb.set_mask && b.gate == 0 &&
                         b.depth_mode == 0)) {
        batch_site_note(1, kSiteThinLine);
        flush_flat_batch_impl();
    }
    if (b.count >= 8189) {
        batch_site_note(1, kSiteThinLine);
        flush_flat_batch_impl();
    }
    set_key(1, blend, 0, 0, 0);
    const float code = base_code();
    for (int i = 0; i < 2; ++i)
        put_batch_vertex(b.verts + (b.count++) * kFlatFloats, static_cast<float>(xs[i]), static_cast<float>(ys[i]),
                         colours[i], code);
}

void batched_triangle(const int* xs, const int* ys, const uint32_t* colours, int blend, bool precise) {
    const int gate = bd_prim_gate(xs, 3, 0);
    const bool with_depth = precise && g_glb.depth_on;
    int depth_mode = 0;
    if (blend == -1 && gl_renderer_settings().pgxp_depth && with_depth &&
        std::min({g_glb.depth_z[0], g_glb.depth_z[1], g_glb.depth_z[2]}) >= pgxp_depth_near()) {
        depth_before_tri();
        depth_mode = 1;
    }
    const int mark3d = with_depth && pfx_mask_wanted() ? 1 : 0;
    GlFlatBatch& b = g_flat_batch;
    if (b.count > 0 && !batch_key_matches(0, blend, depth_mode, gate, mark3d)) {
        batch_site_note(1, kSiteTriangle);
        flush_flat_batch_impl();
    }
    if (b.count >= 8188) {
        batch_site_note(1, kSiteTriangle);
        flush_flat_batch_impl();
    }
    set_key(0, blend, depth_mode, gate, mark3d);
    const float code = base_code();
    float* out = b.verts + b.count * kFlatFloats;
    for (int i = 0; i < 3; ++i) {
        const float x = precise ? g_glb.precise_x[i] : static_cast<float>(xs[i]);
        const float y = precise ? g_glb.precise_y[i] : static_cast<float>(ys[i]);
        put_batch_vertex(out + i * kFlatFloats, x, y, colours[i], code);
    }
    put_exact(out, xs, ys, colours, precise);
    b.count += 3;
    if (with_depth) {
        float z[3] = {g_glb.depth_z[0], g_glb.depth_z[1], g_glb.depth_z[2]};
        const GlRendererSettings& set = gl_renderer_settings();
        if (depth_mode == 1 && set.pgxp_seam != 0) {
            const SeamLayout layout{kFlatFloats, 2, -1, -1};
            seam_grow(out, layout, seam_amount(set.pgxp_seam, g_gl_scale.internal_scale), set.pgxp_color_perspective,
                      z);
        }
        for (int i = 0; i < 3; ++i) out[i * kFlatFloats + 5] = depth_code(z[i]);
    }
    pgxp_tri_log_tri('G', depth_mode, blend, out, kFlatFloats);
}

// Draws an immediate primitive into the scaled surface, or with `wide` a second time into the bound
// wide surface, stretched by its backdrop gate.
void draw_immediate_pass(GLenum mode, const float* verts, int count, int blend, bool wide, int gate) {
    hr_begin(1);
    if (blend == -1)
        glcap_disable(GL_BLEND);
    else
        apply_psx_blend(blend);
    mask_stencil_ex(g_glb.set_mask, g_glb.check_mask);
    if (mode == GL_LINES) glf.LineWidth(static_cast<float>(g_gl_scale.surface_scale));
    glf.UseProgram(g_gl.flat_prog);
    flat_set_blend_source(blend);
    glf.BindVertexArray(g_gl.flat_vao);
    glf.BindBuffer(GL_ARRAY_BUFFER, g_gl.flat_vbo);
    glf.BufferData(GL_ARRAY_BUFFER, count * kFlatFloats * 4, verts, GL_STREAM_DRAW);
    if (wide) wide_copy_begin(0, bd_stretch(gate));
    const bool guard = !wide && hr_guard_begin(g_gl_u.flat.guard);
    if (!(wide && gl_renderer_get_ws_ablate() == 2)) {
        glf.DrawArrays(mode, 0, count);
        flat_bloom_passes(mode, count, 0, blend, -1, g_glb.set_mask, g_glb.check_mask);
    }
    if (guard) hr_guard_end(g_gl_u.flat.guard);
    if (wide) wide_copy_end(0);
    glf.BindBuffer(GL_ARRAY_BUFFER, 0);
    hr_end();
}

void draw_immediate(GLenum mode, const int* xs, const int* ys, const uint32_t* colours, int count, int blend,
                    bool precise) {
    batch_site_note(1, kSiteGeometryImmediate);
    flush_flat_batch_impl();
    float verts[3 * kFlatFloats];
    const float code = base_code();
    for (int i = 0; i < count; ++i) {
        const float x = precise ? g_glb.precise_x[i] : static_cast<float>(xs[i]);
        const float y = precise ? g_glb.precise_y[i] : static_cast<float>(ys[i]);
        put_batch_vertex(verts + i * kFlatFloats, x, y, colours[i], code);
    }
    if (mode == GL_TRIANGLES && count == 3) put_exact(verts, xs, ys, colours, precise);
    wide_stencil_ready();
    if (mode != GL_TRIANGLES && !hiw_active()) hiw_flush_queue();
    draw_immediate_pass(mode, verts, count, blend, false, 0);
    const int gate = bd_prim_gate(xs, count, 0);
    const bool wide = batch_wide_copy_needed(verts, count, kFlatFloats, gate != 0);
    if (wide) batch_wide_note(verts, count, kFlatFloats, bd_stretch(gate));
    const BatchQueueCopy copy{
        2, verts, count, kFlatFloats, blend, g_glb.set_mask, 0, gate, mode != GL_TRIANGLES ? 1 : 0, {0, 0, 0}};
    if (!batch_to_queue(copy, wide) && wide) draw_immediate_pass(mode, verts, count, blend, true, gate);
}

void draw_triangle_entry(const int* xs, const int* ys, const uint32_t* colours, bool gouraud) {
    g_glb.gouraud = gouraud ? 1 : 0;
    gpu_geometry(GL_TRIANGLES, xs, ys, colours, 3, g_glb.semi ? g_glb.blend_mode : -1);
    g_glb.gouraud = 0;
    gl_clear_arming();
}

// Runs the software mirror of a primitive when the mirror rule asks for it; false when the GL
// context is missing and the entry ends there.
template <typename Draw>
bool mirror_first(Draw draw) {
    glb_prologue();
    if (gl_mirror_wanted()) {
        int saved = 0;
        gl_mirror_enter(&saved);
        draw();
        gl_mirror_leave(saved);
    }
    return gl_ready();
}

}  // namespace

void hr_begin(int with_scissor) {
    const int s = g_gl_scale.surface_scale;
    gl_bind_fb_redirect(GL_FRAMEBUFFER, g_gl.hr_fbo);
    glf.Viewport(0, 0, 1024 * s, 512 * s);
    glf.Enable(GL_SCISSOR_TEST);
    if (!with_scissor) return;
    const int x1 = g_glb.area_x1, y1 = g_glb.area_y1, x2 = g_glb.area_x2, y2 = g_glb.area_y2;
    glf.Scissor(x1 * s, y1 * s, std::max(0, (x2 - x1) * s + s), std::max(0, (y2 - y1) * s + s));
}

bool hr_guard_begin(GLint guard_uniform) {
    const float g = g_gl_u.guard;
    if (g <= 1.0f || g_gl_scale.surface_scale != 1 || g_gl_scale.internal_scale != 1 || hiw_active() ||
        wide_target_active())
        return false;
    glf.Viewport(static_cast<GLint>(-(g - 1.0f) / 2.0f * 1024.0f), static_cast<GLint>(-(g - 1.0f) / 2.0f * 512.0f),
                 static_cast<GLsizei>(g * 1024.0f), static_cast<GLsizei>(g * 512.0f));
    glf.Uniform1f(guard_uniform, g);
    return true;
}

void hr_guard_end(GLint guard_uniform) {
    glf.Uniform1f(guard_uniform, 1.0f);
    glf.Viewport(0, 0, 1024, 512);
}

void gpu_geometry(GLenum mode, const int* xs, const int* ys, const uint32_t* colours, int count, int blend) {
    const bool precise = mode == GL_TRIANGLES && count == 3 && g_glb.precise_on;
    if (!wide_target_active() && !hiw_active() && !g_glb.precise_on && !g_glb.perspective_on && !g_glb.depth_on &&
        gl_renderer_settings().pgxp_seam == 0) {
        int min_x = xs[0], max_x = xs[0], min_y = ys[0], max_y = ys[0];
        for (int i = 1; i < count; ++i) {
            min_x = std::min(min_x, xs[i]);
            max_x = std::max(max_x, xs[i]);
            min_y = std::min(min_y, ys[i]);
            max_y = std::max(max_y, ys[i]);
        }
        if (max_x < g_glb.area_x1 - 1 || min_x > g_glb.area_x2 + 1 || max_y < g_glb.area_y1 - 1 ||
            min_y > g_glb.area_y2 + 1) {
            ++g_gl_coh.prims_culled;
            return;
        }
    }
    if (gl_tex_batch_pending()) batch_site_note(0, kSiteGeometryTextured);
    flush_tex_batch_impl();
    flush_cpu_upload();
    mark_prim_dirty(xs, ys, count);
    const bool line = mode == GL_LINES && count == 2;
    if (line && exact_walk_wanted(xs, ys, 2)) {
        batched_exact_line(xs, ys, colours, blend);
    } else if (line && g_gl_scale.surface_scale == 1 && !g_gl_scale.hires_window && wide_target_active() &&
        bd_prim_gate(xs, count, 0) == 0) {
        batched_thin_line(xs, ys, colours, blend);
    } else if (line && g_gl_scale.internal_scale >= 2) {
        batched_line_quad(xs, ys, colours, blend);
    } else if (mode == GL_TRIANGLES && count == 3) {
        batched_triangle(xs, ys, colours, blend, precise);
    } else {
        draw_immediate(mode, xs, ys, colours, count, blend, precise);
    }
}

void flush_line_batch(void) {
    if (g_flat_batch.count > 0 && g_flat_batch.line_mode) {
        batch_site_note(1, kSiteLineBatch);
        flush_flat_batch_impl();
    }
}

extern "C" {

void glb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    if (!mirror_first([&] { sw_draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour); })) {
        gl_clear_arming();
        return;
    }
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const uint32_t c = rgb24_from_555(colour);
    const uint32_t colours[3] = {c, c, c};
    draw_triangle_entry(xs, ys, colours, false);
}

void glb_draw_gouraud_triangle(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2, int y2, uint32_t c2) {
    if (!mirror_first([&] { sw_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2); })) {
        gl_clear_arming();
        return;
    }
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    const uint32_t colours[3] = {c0 & 0xFFFFFF, c1 & 0xFFFFFF, c2 & 0xFFFFFF};
    draw_triangle_entry(xs, ys, colours, true);
}

void glb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    if (!mirror_first([&] { sw_draw_line(x0, y0, x1, y1, colour); })) return;
    const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
    const uint32_t c = rgb24_from_555(colour);
    const uint32_t colours[2] = {c, c};
    gpu_geometry(GL_LINES, xs, ys, colours, 2, g_glb.semi ? g_glb.blend_mode : -1);
}

void glb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    if (!mirror_first([&] { sw_draw_shaded_line(x0, y0, c0, x1, y1, c1); })) return;
    const int xs[2] = {x0, x1}, ys[2] = {y0, y1};
    const uint32_t colours[2] = {rgb24_from_555(c0), rgb24_from_555(c1)};
    g_glb.gouraud = 1;
    gpu_geometry(GL_LINES, xs, ys, colours, 2, g_glb.semi ? g_glb.blend_mode : -1);
    g_glb.gouraud = 0;
}

void glb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
    if (!mirror_first([&] { sw_draw_flat_rect(x, y, w, h, colour); })) return;
    depth24_upload_policy();
    const int cx1 = std::max(x, g_glb.area_x1), cy1 = std::max(y, g_glb.area_y1);
    const int cx2 = std::min(x + w - 1, g_glb.area_x2), cy2 = std::min(y + h - 1, g_glb.area_y2);
    const GlRect& st = g_gl_coh.stale;
    const bool meets_stale =
        g_gl_coh.cpu_stale && (!st.valid || !(cx2 < st.x0 || cx1 > st.x1 || cy2 < st.y0 || cy1 > st.y1));
    const bool eligible = gl_ready() && !g_gl_coh.depth24_mode && !gl_renderer_cpu_auth_dual() &&
                          !g_gl_ctx.hd_texture_mode && !rt_running() && !render_pass_open() && !fg_replay_running() &&
                          w >= 1 && h >= 1 && w * h <= 256 && cx1 <= cx2 && cy1 <= cy2 && !meets_stale;
    if (eligible && !g_glb.semi && !wide_target_active()) {
        ++g_gl_coh.prims_marked;
        sw_draw_flat_rect(x, y, w, h, colour);
        up_add_transfer(cx1, cy1, cx2 - cx1 + 1, cy2 - cy1 + 1);
        coh_push(9, cx1, cy1, cx2, cy2);
        ++g_gl_coh.cpu_rects;
        return;
    }
    if (w >= 1 && h >= 1) {
        g_gl_coh.rect_keeps_cpu = eligible ? 1 : 0;
        const uint32_t c = rgb24_from_555(colour);
        const uint32_t colours[3] = {c, c, c};
        const int blend = g_glb.semi ? g_glb.blend_mode : -1;
        const int xa[3] = {x, x + w, x}, ya[3] = {y, y, y + h};
        const int xb[3] = {x + w, x, x + w}, yb[3] = {y, y + h, y + h};
        gpu_geometry(GL_TRIANGLES, xa, ya, colours, 3, blend);
        gpu_geometry(GL_TRIANGLES, xb, yb, colours, 3, blend);
        g_gl_coh.rect_keeps_cpu = 0;
    }
    if (eligible) {
        sw_draw_flat_rect(x, y, w, h, colour);
        ++g_gl_coh.cpu_rects;
    }
}

}  // extern "C"
