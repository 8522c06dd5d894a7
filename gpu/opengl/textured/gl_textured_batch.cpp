// Textured batch: its vertex store and state, the break counters and its flush into the VRAM surface.
#include "gpu/opengl/textured/gl_textured_batch.h"

#include <algorithm>

#include "gpu/opengl/drawing/gl_batch_queue.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_passes.h"
#include "gpu/opengl/textured/gl_textured_vertex.h"

namespace {

constexpr uint32_t kSiteBreak[9] = {0x7101, 0x7102, 0x7103, 0x7104, 0x7105, 0x7106, 0x7107, 0x7108, 0x7109};

struct TexBatch {
    float verts[kTexBatchVertexCapacity * kTexVertexFloats];
    int count = 0;
    TexBatchKey key{};
    int box[4] = {0, 0, 0, 0};  // bounding box of the batch's triangles
};

TexBatch s_batch;
uint64_t s_breaks[9];
uint64_t s_flushes;

void break_batch(int reason) {
    ++s_breaks[reason];
    tex_batch_flush_at(kSiteBreak[reason]);
}

}  // namespace

void tex_batch_prepare(const TexBatchKey& key, const TexBatchRuleInputs& in, const int box[4]) {
    int* b = s_batch.box;
    if (s_batch.count > 0) {
        TexBatchRuleInputs with_box = in;
        with_box.meets_earlier = box[0] <= b[2] && box[2] >= b[0] && box[1] <= b[3] && box[3] >= b[1];
        int reason = tex_batch_break_reason(s_batch.key, key, with_box);
        if (reason != kTexBreakNone) break_batch(reason);
    }
    if (tex_batch_full(s_batch.count)) break_batch(kTexBreakFull);
    if (s_batch.count == 0) {
        s_batch.key = key;
        std::copy(box, box + 4, b);
    } else {
        b[0] = std::min(b[0], box[0]);
        b[1] = std::min(b[1], box[1]);
        b[2] = std::max(b[2], box[2]);
        b[3] = std::max(b[3], box[3]);
    }
}

float* tex_batch_next3(void) { return &s_batch.verts[s_batch.count * kTexVertexFloats]; }
void tex_batch_commit3(void) { s_batch.count += 3; }

void tex_batch_discard(void) { s_batch.count = 0; }

void tex_batch_flush_at(uint32_t site) {
    batch_site_note(0, site);
    flush_tex_batch_impl();
}

uint64_t tex_batch_break_count(int reason) { return s_breaks[reason]; }
uint64_t tex_batch_flush_count(void) { return s_flushes; }

void tex_batch_counters_reset(void) {
    for (uint64_t& n : s_breaks) n = 0;
    s_flushes = 0;
}

int gl_tex_batch_pending(void) { return s_batch.count > 0 ? 1 : 0; }

void gl_tex_batch_forget_bank(GLuint texture) {
    if (s_batch.count > 0 && s_batch.key.bank != 0 && static_cast<GLuint>(s_batch.key.bank) == texture) {
        s_batch.key.bank = 0;
        s_batch.key.live_clut = 0;
    }
}

namespace {

// Draws the batch into the scaled surface, or with `wide` a second time into the bound wide surface.
void draw_tex_batch(int n, const TexBatchKey& key, const GLuint units[3], bool wide) {
    hr_begin(1);
    glf.UseProgram(g_gl.tex_prog);
    glf.BindVertexArray(g_gl.tex_vao);
    glf.BindBuffer(GL_ARRAY_BUFFER, g_gl.tex_vbo);
    glf.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n) * kTexVertexFloats * sizeof(float), s_batch.verts,
                   GL_STREAM_DRAW);
    bind_textured_resources(units[0], units[1], units[2]);
    glf.Uniform1i(g_gl_u.tex.maskset, key.set_mask);
    if (wide) wide_copy_begin(1, bd_stretch(key.backdrop_gate));
    const bool guard = !wide && hr_guard_begin(g_gl_u.tex.guard);
    depth_apply_ex(key.depth_mode, 1);
    if (!(wide && gl_renderer_get_ws_ablate() == 2))
        tex_draw_passes_ex(n, key.draw_class, key.set_mask, g_glb.check_mask, 1, key.bloom_3d);
    depth_restore_ex(key.depth_mode, 1, n);
    if (guard) hr_guard_end(g_gl_u.tex.guard);
    if (wide) wide_copy_end(1);
    hr_end();
}

}  // namespace

void flush_tex_batch_impl(void) {
    if (s_batch.count == 0) return;
    if (!gl_ready()) {
        s_batch.count = 0;  // the context went away with the batch: nothing left to draw into
        return;
    }
    ++s_flushes;
    wide_stencil_ready();
    const int n = s_batch.count;
    const TexBatchKey key = s_batch.key;
    s_batch.count = 0;

    const GLuint bank = static_cast<GLuint>(key.bank);
    const GLuint units[3] = {bank ? bank : g_gl.raw_tex, (bank && !key.live_clut) ? bank : g_gl.raw_tex,
                             key.replacement};
    draw_tex_batch(n, key, units, false);
    const bool wide = batch_wide_copy_needed(s_batch.verts, n, kTexVertexFloats, key.backdrop_gate != 0);
    if (wide) batch_wide_note(s_batch.verts, n, kTexVertexFloats, bd_stretch(key.backdrop_gate));
    const BatchQueueCopy copy{1, s_batch.verts, n, kTexVertexFloats, key.draw_class, key.set_mask, key.depth_mode,
                              key.backdrop_gate, 0, {units[0], units[1], units[2]}};
    if (!batch_to_queue(copy, wide) && wide) draw_tex_batch(n, key, units, true);
}
