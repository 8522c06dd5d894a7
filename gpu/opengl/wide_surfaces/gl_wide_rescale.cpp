// The wide surfaces across a live scale change: each is reallocated at the new scale and its
// carried columns redrawn from the old one; one that cannot grow is dropped, one that cannot be
// replaced is rescaled in place through the copy scratch.
#include <algorithm>

#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/widescreen/backgrounds/ws_background.h"
#include "gpu/widescreen/views/ws_netplay_viewport.h"

extern GlWideState g_gl_wide;

namespace {

void drop_slot(GlWideSlot& slot) {
    if (g_gl_wide.bound == slot.fbo) g_gl_wide.bound = 0;
    glf.DeleteFramebuffers(1, &slot.fbo);
    glf.DeleteTextures(1, &slot.tex);
    glf.DeleteRenderbuffers(1, &slot.rb);
    slot = GlWideSlot{};
}

// Bands of 64 rows through the scratch, ordered so that no band overwrites rows still to be read.
void rescale_in_place(GlWideSlot& slot, int old_s, int new_s, int col_lo, int col_hi, int row_lo, int row_hi) {
    const int width = g_gl_wide.width;
    if (!stage_tex_grow(g_gl.scratch_tex, &g_gl.scratch_w, &g_gl.scratch_h, width * old_s, 64 * old_s,
                        "copy scratch", &g_gl.scratch_refused))
        return;
    const int bands = (row_hi - row_lo + 63) / 64;
    for (int k = 0; k < bands; ++k) {
        const int b = new_s < old_s ? k : bands - 1 - k;
        const int y0 = row_lo + b * 64, y1 = std::min(y0 + 64, row_hi);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, slot.fbo);
        gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, g_gl.scratch_fbo);
        glf.BlitFramebuffer(col_lo * old_s, y0 * old_s, col_hi * old_s, y1 * old_s, col_lo * old_s, 0,
                            col_hi * old_s, (y1 - y0) * old_s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        dyn_rescale_rect(slot.fbo, g_gl.scratch_tex, old_s, new_s, col_lo * new_s, y0 * new_s,
                         (col_hi - col_lo) * new_s, (y1 - y0) * new_s, col_lo * old_s, 0);
    }
}

}  // namespace

uint64_t wide_rescale_all(int old_s, int new_s) {
    GlWideState& w = g_gl_wide;
    if (w.width <= 0) return 0;
    const int inner = w.width - 2 * w.margin;
    const bool skip_centre = gl_renderer_settings().wide_fast && gpu_ws_netplay_local_viewport_width() <= 0 &&
                             !gpu_ws_background_requires_full_composite() && !w.view_on && w.margin > 0 && inner > 0;
    int spans[2][2] = {{0, w.width}, {0, 0}};
    if (skip_centre) {
        spans[0][1] = w.margin;
        spans[1][0] = w.margin + inner;
        spans[1][1] = w.width;
    }
    uint64_t reallocs = 0;
    for (GlWideSlot& slot : w.slots) {
        if (slot.fbo == 0) continue;
        const bool rows_known = slot.rows_hi > slot.rows_lo;
        const int j = rows_known ? slot.rows_lo : 0, k = rows_known ? slot.rows_hi : 512;
        const int from = slot.scale > 0 ? slot.scale : old_s;
        GLuint tex = 0, rb = 0, fbo = 0;
        if (wide_alloc_surface(new_s, &tex, &rb, &fbo)) {
            for (const auto& span : spans) {
                if (span[1] <= span[0]) continue;
                dyn_rescale_rect(fbo, slot.tex, from, new_s, span[0] * new_s, j * new_s, (span[1] - span[0]) * new_s,
                                 (k - j) * new_s, span[0] * from, j * from);
            }
            if (w.bound == slot.fbo) w.bound = fbo;
            glf.DeleteFramebuffers(1, &slot.fbo);
            glf.DeleteTextures(1, &slot.tex);
            glf.DeleteRenderbuffers(1, &slot.rb);
            slot.fbo = fbo;
            slot.tex = tex;
            slot.rb = rb;
            slot.scale = new_s;
            ++reallocs;
        } else if (slot.scale < new_s) {
            drop_slot(slot);
            continue;
        } else {
            for (const auto& span : spans)
                if (span[1] > span[0]) rescale_in_place(slot, from, new_s, span[0], span[1], j, k);
        }
        slot.sx0 = 0;
        slot.sx1 = w.width;
        slot.sy0 = 0;
        slot.sy1 = 512;
    }
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    return reallocs;
}
