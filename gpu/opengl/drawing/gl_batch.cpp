// The untextured batch flush, flush-site notes, primitive dirty marking and the pack before
// sampling.
#include <algorithm>
#include <cstring>

#include "gpu/opengl/drawing/gl_batch_queue.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured.h"

namespace {

constexpr uint32_t kSitePackSampling = 0x0401;

bool overlaps(const GlRect& r, int x0, int y0, int x1, int y1) {
    return r.valid && !(x1 < r.x0 || x0 > r.x1 || y1 < r.y0 || y0 > r.y1);
}

// Draws the batch with its line quads replaced by native GL lines.
void flat_batch_draw_hr_lines(int triangle_vertices, int line_count) {
    glf.LineWidth(static_cast<float>(g_gl_scale.surface_scale));
    int done = 0;
    int i = 0;
    while (i < line_count) {
        int j = i;
        while (j + 1 < line_count && g_flat_batch.line_first[j + 1] == g_flat_batch.line_first[j] + 6) ++j;
        const int first = g_flat_batch.line_first[i];
        if (first > done) glf.DrawArrays(GL_TRIANGLES, done, first - done);
        glf.DrawArrays(GL_LINES, triangle_vertices + 2 * i, 2 * (j - i + 1));
        done = g_flat_batch.line_first[j] + 6;
        i = j + 1;
    }
    if (triangle_vertices > done) glf.DrawArrays(GL_TRIANGLES, done, triangle_vertices - done);
}

void flat_draw(GLenum prim, int n, int lines) {
    if (lines > 0)
        flat_batch_draw_hr_lines(n, lines);
    else
        glf.DrawArrays(prim, 0, n);
}

}  // namespace

void flat_bloom_passes(GLenum prim, int n, int lines, int blend, int mark_mode, int set_mask, int check_mask) {
    if (!pfx_mask_wanted() || fg_replay_running()) return;
    bcls_begin(0, blend == 1 || blend == 3 ? 1 : 0);
    if (blend == -1 && mark_mode != 1) {
        glf.StencilFunc(GL_ALWAYS, 0, 255);
        glf.Uniform1i(g_gl_u.flat.bcls, 2);
        flat_draw(prim, n, lines);
    }
    if (!(blend == -1 && mark_mode == 0)) {
        glf.StencilFunc(GL_ALWAYS, 2, 255);
        glf.Uniform1i(g_gl_u.flat.bcls, 1);
        flat_draw(prim, n, lines);
    }
    bcls_end_geo(blend, set_mask, check_mask);
}

void batch_site_note(int table, uint32_t site) {
    const bool pending = table == 0 ? gl_tex_batch_pending() != 0 : g_flat_batch.count > 0;
    if (!pending || site == 0) return;
    GlSiteEntry* t = g_gl_sites[table];
    for (int i = 0; i < kSiteTable; ++i) {
        GlSiteEntry& e = t[(site + static_cast<uint32_t>(i)) % kSiteTable];
        if (e.site == site) {
            ++e.count;
            return;
        }
        if (e.site == 0) {
            e.site = site;
            e.count = 1;
            return;
        }
    }
}

void gl_flush_batches(uint32_t site) {
    batch_site_note(1, site);
    flush_flat_batch_impl();
    batch_site_note(0, site);
    flush_tex_batch_impl();
}

namespace {

// Draws the batch's n vertices (and its recorded lines) into the scaled surface, or with `wide` a
// second time into the bound wide surface.
void draw_flat_batch(GLenum prim, int n, int lines, int depth_mode, bool wide) {
    GlFlatBatch& b = g_flat_batch;
    hr_begin(1);
    if (b.blend == -1)
        glcap_disable(GL_BLEND);
    else
        apply_psx_blend(b.blend);
    mask_stencil_ex(b.set_mask, g_glb.check_mask);
    if (prim == GL_LINES) glf.LineWidth(static_cast<float>(g_gl_scale.surface_scale));
    glf.UseProgram(g_gl.flat_prog);
    flat_set_blend_source(b.blend);
    glf.BindVertexArray(g_gl.flat_vao);
    glf.BindBuffer(GL_ARRAY_BUFFER, g_gl.flat_vbo);
    if (lines > 0) {
        for (int i = 0; i < 2 * lines; ++i) {
            float* v = b.verts + (n + i) * kFlatFloats;
            std::memcpy(v, b.lines + i * 6, 6 * sizeof(float));
            std::fill(v + 6, v + kFlatFloats, -1.0f);
        }
    }
    const int total = n + 2 * lines;
    glf.BufferData(GL_ARRAY_BUFFER, total * kFlatFloats * 4, b.verts, GL_STREAM_DRAW);
    if (wide) wide_copy_begin(0, bd_stretch(b.gate));
    const bool guard = !wide && hr_guard_begin(g_gl_u.flat.guard);
    depth_apply_ex(depth_mode, 0);
    if (depth_mode != 2 && !(wide && gl_renderer_get_ws_ablate() == 2)) {
        flat_draw(prim, n, lines);
        flat_bloom_passes(prim, n, lines, b.blend, lines > 0 ? -1 : b.mark3d, b.set_mask, g_glb.check_mask);
    }
    depth_restore_ex(depth_mode, 0, n);
    if (guard) hr_guard_end(g_gl_u.flat.guard);
    if (wide) wide_copy_end(0);
    glf.BindBuffer(GL_ARRAY_BUFFER, 0);
    hr_end();
}

}  // namespace

void flush_flat_batch_impl(void) {
    GlFlatBatch& b = g_flat_batch;
    const int n = b.count;
    if (n <= 0 || !gl_ready()) return;
    wide_stencil_ready();
    GLenum prim = GL_TRIANGLES;
    if (b.line_mode) {
        if (!hiw_active()) hiw_flush_queue();
        prim = GL_LINES;
    }
    const int lines = b.line_count;
    const int depth_mode = b.depth_mode;
    b.count = 0;
    b.line_count = 0;

    draw_flat_batch(prim, n, lines, depth_mode, false);
    const bool wide = batch_wide_copy_needed(b.verts, n, kFlatFloats, b.gate != 0);
    if (wide) batch_wide_note(b.verts, n, kFlatFloats, bd_stretch(b.gate));
    const int line_batch = prim == GL_LINES ? 1 : 0;
    const BatchQueueCopy copy{2, b.verts, n, kFlatFloats, b.blend, b.set_mask, depth_mode, b.gate, line_batch,
                              {0, 0, 0}};
    if (!batch_to_queue(copy, wide) && wide) draw_flat_batch(prim, n, lines, depth_mode, true);
}

void mark_prim_dirty(const int* xs, const int* ys, int n) {
    int x0 = xs[0], x1 = xs[0], y0 = ys[0], y1 = ys[0];
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, xs[i]);
        x1 = std::max(x1, xs[i]);
        y0 = std::min(y0, ys[i]);
        y1 = std::max(y1, ys[i]);
    }
    if (n == 3 && g_glb.precise_on) {
        ++x1;
        ++y1;
    }
    const int cx0 = std::max({x0, g_glb.area_x1, 0}), cy0 = std::max({y0, g_glb.area_y1, 0});
    const int cx1 = std::min({x1, g_glb.area_x2, 1023}), cy1 = std::min({y1, g_glb.area_y2, 511});
    const bool empty = cx1 < cx0 || cy1 < cy0;
    if (!empty) {
        rect_add(&g_gl_coh.pack, cx0, cy0, cx1, cy1);
        if (g_gl_scale.internal_scale >= 2) rect_add(&g_gl_coh.stencil_rebuild, cx0, cy0, cx1, cy1);
        if (!gl_cpu_copy_authority() && !g_gl_coh.rect_keeps_cpu) gl_stale_grow(cx0, cy0, cx1, cy1);
    }
    coh_push(5, std::max(x0, g_glb.area_x1), std::max(y0, g_glb.area_y1), std::min(x1, g_glb.area_x2),
             std::min(y1, g_glb.area_y2));
    ++g_gl_coh.prims_marked;
    if (!empty) present_dirty_rect(cx0, cy0, cx1, cy1, 1);
}

// Texture reads wrap at the right edge of VRAM: a span past x 1023 continues at x 0.
static bool overlaps_wrapped(const GlRect& r, int x0, int y0, int width, int y1) {
    const int x1 = x0 + width - 1;
    if (overlaps(r, x0, y0, std::min(x1, 1023), y1)) return true;
    return x1 > 1023 && overlaps(r, 0, y0, x1 - 1024, y1);
}

void flush_pack_if_sampling(int page_x, int page_y, int depth, int clut_x, int clut_y) {
    const GlRect& p = g_gl_coh.pack;
    if (!p.valid) return;
    bool hit = false;
    if (page_x >= 0) {
        const int width = depth == 0 ? 64 : depth == 1 ? 128 : 256;
        hit = overlaps_wrapped(p, page_x, page_y, width, page_y + 255);
    }
    if (!hit && depth <= 1) {
        const int width = depth == 0 ? 16 : 256;
        hit = overlaps_wrapped(p, clut_x, clut_y, width, clut_y);
    }
    if (!hit) return;
    gl_flush_batches(kSitePackSampling);
    pack_flush();
}
