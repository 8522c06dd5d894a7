// The high-resolution window queue: draws appended by the batch flushes, replayed into every window
// tile they overlap, and the wide copies drawn by its tail pass.
#include "gpu/opengl/drawing/gl_hires_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gpu/opengl/wide_surfaces/gl_backdrop.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_passes.h"
#include "gpu/opengl/textured/gl_textured_vertex.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace {

constexpr int kFirstEntries = 256;
constexpr uint64_t kFirstFloats = 65536;

HiwEntry* s_entries = nullptr;
int s_entry_cap = 0;
int s_entry_count = 0;
float* s_store = nullptr;
uint64_t s_store_cap = 0;
uint64_t s_store_used = 0;

bool grow_entries(void) {
    if (s_entry_count < s_entry_cap) return true;
    const int cap = s_entry_cap == 0 ? kFirstEntries : s_entry_cap * 2;
    void* p = std::realloc(s_entries, static_cast<size_t>(cap) * sizeof(HiwEntry));
    if (p == nullptr) return false;
    s_entries = static_cast<HiwEntry*>(p);
    s_entry_cap = cap;
    return true;
}

bool grow_store(uint64_t want) {
    if (want <= s_store_cap) return true;
    uint64_t cap = s_store_cap == 0 ? kFirstFloats : s_store_cap;
    while (cap < want) cap *= 2;
    void* p = std::realloc(s_store, cap * sizeof(float));
    if (p == nullptr) return false;
    s_store = static_cast<float*>(p);
    s_store_cap = cap;
    return true;
}

int blend_of(uint8_t b) { return b == 0xFF ? -1 : static_cast<int>(b); }

// Both draw programs get the same window uniforms.
void set_both(GLint flat_loc, GLint tex_loc, float v) {
    glf.UseProgram(g_gl.flat_prog);
    glf.Uniform1f(flat_loc, v);
    glf.UseProgram(g_gl.tex_prog);
    glf.Uniform1f(tex_loc, v);
}

void set_window_uniforms(float shift, float xoff, float xhalf) {
    set_both(g_gl_u.flat.shift, g_gl_u.tex.shift, shift);
    set_both(g_gl_u.flat.xoff, g_gl_u.tex.xoff, xoff);
    set_both(g_gl_u.flat.xhalf, g_gl_u.tex.xhalf, xhalf);
}

// Switches program, vertex array and buffer when the entry kind changes; -1 forces the switch.
void use_kind(int kind, int* current) {
    if (*current == kind) return;
    *current = kind;
    if (kind == 1) {
        glf.UseProgram(g_gl.tex_prog);
        glf.BindVertexArray(g_gl.tex_vao);
        glf.BindBuffer(GL_ARRAY_BUFFER, g_gl.tex_vbo);
    } else {
        glf.UseProgram(g_gl.flat_prog);
        glf.BindVertexArray(g_gl.flat_vao);
        glf.BindBuffer(GL_ARRAY_BUFFER, g_gl.flat_vbo);
    }
}

// Draws one entry into the bound target with its blend, mask, depth and bloom-source passes.
void draw_entry(const HiwEntry& e) {
    const float* v = s_store + e.first;
    if (e.kind == 1) {
        bind_textured_resources(e.textures[0], e.textures[1], e.textures[2]);
        glf.Uniform1i(g_gl_u.tex.maskset, e.set_mask);
        glf.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(e.count) * kTexVertexFloats * sizeof(float), v,
                       GL_STREAM_DRAW);
        depth_apply_ex(e.depth_mode, 1);
        tex_draw_passes_ex(e.count, blend_of(e.blend), e.set_mask, e.check_mask, 0, -1);
        depth_restore_ex(e.depth_mode, 1, e.count);
        return;
    }
    const int blend = blend_of(e.blend);
    if (blend == -1)
        glcap_disable(GL_BLEND);
    else
        apply_psx_blend(blend);
    flat_set_blend_source(blend);
    mask_stencil_ex(e.set_mask, e.check_mask);
    glf.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(e.count) * kFlatFloats * sizeof(float), v,
                   GL_STREAM_DRAW);
    depth_apply_ex(e.depth_mode, 0);
    if (e.depth_mode == 2) {
        glf.ClearDepth(1.0);
        glf.Clear(GL_DEPTH_BUFFER_BIT);
    } else {
        glf.DrawArrays(GL_TRIANGLES, 0, e.count);
        flat_bloom_passes(GL_TRIANGLES, e.count, 0, blend, -1, e.set_mask, e.check_mask);
    }
    depth_restore_ex(e.depth_mode, 0, e.count);
}

void replay_into_tiles(void) {
    const int s = g_gl_scale.internal_scale;
    for (int t = 0; t < hiw_tile_count(); ++t) {
        const HiwTile& tile = *hiw_tile(t);
        const int tw = tile.x1 - tile.x0;
        bool bound = false;
        int kind = -1;
        for (int i = 0; i < s_entry_count; ++i) {
            const HiwEntry& e = s_entries[i];
            const int x0 = std::max(e.area[0], tile.x0), x1 = std::min(e.area[2] + 1, tile.x1);
            const int y0 = std::max(e.area[1], 0), y1 = std::min(e.area[3] + 1, 512);
            if (x1 <= x0 || y1 <= y0) continue;
            if (!bound) {
                bound = true;
                gl_bind_fb_redirect(GL_FRAMEBUFFER, tile.fbo);
                glf.Viewport(0, 0, tw * s, 512 * s);
                glf.Enable(GL_SCISSOR_TEST);
                set_window_uniforms(g_gl_u.window_shift, static_cast<float>(-tile.x0), tw / 2.0f);
                glf.ActiveTexture(GL_TEXTURE0);
                kind = -1;
            }
            glf.Scissor((x0 - tile.x0) * s, y0 * s, (x1 - x0) * s, (y1 - y0) * s);
            use_kind(e.kind, &kind);
            draw_entry(e);
        }
    }
}

}  // namespace

HiwEntry* hiw_enqueue(int kind, const float* vertices, int count, int stride) {
    if (count <= 0 || !grow_entries()) return nullptr;
    const uint64_t floats = static_cast<uint64_t>(count) * static_cast<uint64_t>(stride);
    if (!grow_store(s_store_used + floats)) return nullptr;
    HiwEntry& e = s_entries[s_entry_count++];
    e = HiwEntry{};
    e.kind = static_cast<uint8_t>(kind);
    e.check_mask = static_cast<uint8_t>(g_glb.check_mask);
    e.area[0] = g_glb.area_x1;
    e.area[1] = g_glb.area_y1;
    e.area[2] = g_glb.area_x2;
    e.area[3] = g_glb.area_y2;
    e.first = s_store_used;
    e.count = count;
    std::memcpy(s_store + s_store_used, vertices, floats * sizeof(float));
    s_store_used += floats;
    return &e;
}

void hiw_wide_set(HiwEntry* entry, int gate) {
    const GlWideState& w = gl_wide_state();
    entry->wide_fbo = w.bound;
    entry->wide_xoff = w.margin + w.view_x - w.origin;
    const GlBackdropStretch stretch = bd_stretch(gate);
    entry->xscale = stretch.scale;
    entry->xcenter = stretch.centre;
    int y0 = 0, y1 = 0;
    if (hiw_active()) {
        entry->wide_scissor[0] = 0;
        entry->wide_scissor[2] = w.width;
        y0 = std::max(entry->area[1], 0);
        y1 = std::min(entry->area[3] + 1, 512);
    } else {
        entry->wide_scissor[0] = w.left_clip;
        entry->wide_scissor[2] = w.width - w.left_clip - w.right_clip;
        y0 = std::max(g_glb.area_y1, 0);
        y1 = std::min(g_glb.area_y2 + 1, 512);
    }
    entry->wide_scissor[1] = y0;
    entry->wide_scissor[3] = std::max(0, y1 - y0);
}

void hiw_flush_queue(void) {
    if (s_entry_count == 0) return;
    if (hiw_active()) replay_into_tiles();
    hiw_flush_tail();
}

void hiw_flush_tail(void) {
    const int s = g_gl_scale.internal_scale;
    GLuint bound = 0;
    bool any = false;
    int kind = -1;
    const int width = gl_wide_state().width;
    for (int i = 0; i < s_entry_count; ++i) {
        const HiwEntry& e = s_entries[i];
        if (e.wide_fbo == 0) continue;
        if (!any) wide_timing_start();
        any = true;
        if (e.wide_fbo != bound) {
            bound = e.wide_fbo;
            gl_bind_fb_redirect(GL_FRAMEBUFFER, bound);
            glf.Viewport(0, 0, width * s, 512 * s);
            glf.Enable(GL_SCISSOR_TEST);
            set_both(g_gl_u.flat.shift, g_gl_u.tex.shift, g_gl_u.window_shift);
            set_both(g_gl_u.flat.xhalf, g_gl_u.tex.xhalf, width / 2.0f);
            glf.ActiveTexture(GL_TEXTURE0);
            kind = -1;
        }
        glf.Scissor(e.wide_scissor[0] * s, e.wide_scissor[1] * s, e.wide_scissor[2] * s, e.wide_scissor[3] * s);
        use_kind(e.kind, &kind);
        const bool tex = e.kind == 1;
        glf.Uniform1f(tex ? g_gl_u.tex.xoff : g_gl_u.flat.xoff, static_cast<float>(e.wide_xoff));
        glf.Uniform1f(tex ? g_gl_u.tex.xscale : g_gl_u.flat.xscale, e.xscale);
        glf.Uniform1f(tex ? g_gl_u.tex.xcenter : g_gl_u.flat.xcenter, e.xcenter);
        draw_entry(e);
    }
    if (any) {
        set_both(g_gl_u.flat.xscale, g_gl_u.tex.xscale, 1.0f);
        set_both(g_gl_u.flat.xcenter, g_gl_u.tex.xcenter, 0.0f);
        wide_timing_end();
    }
    if (s_entry_count > 0 || any) set_window_uniforms(g_gl_u.surface_shift, 0.0f, 512.0f);
    if (s_entry_count > 0) {
        glf.BindBuffer(GL_ARRAY_BUFFER, 0);
        hr_end();
        if (!g_gl_scale.hires_window) gl_bind_fb_redirect(GL_FRAMEBUFFER, g_gl.hr_fbo);
    }
    s_entry_count = 0;
    s_store_used = 0;
}

void hiw_clear_rect(int x, int y, int w, int h, float r, float g, float b) {
    if (w <= 0 || h <= 0 || !hiw_active()) return;
    hiw_flush_queue();
    const int s = g_gl_scale.internal_scale;
    for (int t = 0; t < hiw_tile_count(); ++t) {
        const HiwTile& tile = *hiw_tile(t);
        const int x0 = std::max(x, tile.x0), x1 = std::min(x + w, tile.x1);
        if (x1 <= x0) continue;
        gl_bind_fb_redirect(GL_FRAMEBUFFER, tile.fbo);
        glf.Viewport(0, 0, (tile.x1 - tile.x0) * s, 512 * s);
        glf.Enable(GL_SCISSOR_TEST);
        glf.Scissor((x0 - tile.x0) * s, y * s, (x1 - x0) * s, h * s);
        glf.ClearColor(r, g, b, 0.0f);
        glf.ClearStencil(0);
        glf.StencilMask(255);
        glf.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
}

int hiw_active(void) { return g_gl_scale.hires_window && hiw_tile_count() > 0 ? 1 : 0; }

int hiw_area_overlaps_tile(void) {
    if (g_glb.area_y2 < g_glb.area_y1) return 0;
    for (int t = 0; t < hiw_tile_count(); ++t) {
        const HiwTile& tile = *hiw_tile(t);
        if (g_glb.area_x2 >= tile.x0 && g_glb.area_x1 < tile.x1) return 1;
    }
    return 0;
}

int hiw_queue_length(void) { return s_entry_count; }

void hiw_queue_reset(void) {
    s_entry_count = 0;
    s_store_used = 0;
}
