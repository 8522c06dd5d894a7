// The wide stencil: each wide surface's region where colour alpha may differ from stencil bit 0, and
// its rebuild from the colour before a draw with mask checking.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/widescreen/backgrounds/ws_background.h"
#include "gpu/widescreen/views/ws_netplay_viewport.h"
#include "runtime/env_switch.h"

extern GlWideState g_gl_wide;

namespace {

constexpr int kStencilTile = 2048;

bool empty(const GlWideSlot& s) { return s.sx0 >= s.sx1 || s.sy0 >= s.sy1; }

void rebuild_part(const GlWideSlot& slot, int x0, int x1, int y0, int y1) {
    const int s = g_gl_scale.internal_scale;
    const int w = g_gl_wide.width;
    rebuild_target_stencil_tiled(slot.fbo, w * s, 512 * s, x0 * s, y0 * s, (x1 - x0) * s, (y1 - y0) * s);
}

// PSX_GL_WIDE_STENCIL_FULL beginning with '1': whole stencils are rebuilt elsewhere instead.
bool full_rebuilds_only(void) {
    static const bool full = [] {
        return env_switch_starts("PSX_GL_WIDE_STENCIL_FULL", '1');
    }();
    return full;
}

}  // namespace

void wst_note_draw(GLuint surface, const float* positions, int count, int stride, int x_shift, int check_mask,
                   float xscale, float xcenter) {
    if (surface == 0 || count <= 0 || check_mask) return;
    int slot = -1;
    for (int i = 0; i < kWideSlots; ++i)
        if (g_gl_wide.slots[i].fbo == surface) slot = i;
    if (slot < 0) return;
    float lo_x = positions[0], hi_x = positions[0], lo_y = positions[1], hi_y = positions[1];
    for (int i = 1; i < count; ++i) {
        const float* p = positions + static_cast<size_t>(i) * stride;
        lo_x = std::fmin(lo_x, p[0]);
        hi_x = std::fmax(hi_x, p[0]);
        lo_y = std::fmin(lo_y, p[1]);
        hi_y = std::fmax(hi_y, p[1]);
    }
    const int w = g_gl_wide.width;
    if (xscale < 0.0f) {  // edge-only stretch: the band around the centre stays, the rest moves out
        const float k = -xscale, half = static_cast<float>(w) * 0.5f / k;
        const float left = xcenter - half, right = xcenter + half;
        auto edge = [&](float x) {
            if (x < left) return left + (x - left) * k;
            if (x > right) return right + (x - right) * k;
            return x;
        };
        lo_x = edge(lo_x);
        hi_x = edge(hi_x);
    } else if (xscale != 1.0f) {
        lo_x = (lo_x - xcenter) * xscale + xcenter;
        hi_x = (hi_x - xcenter) * xscale + xcenter;
    }
    const int x0 = std::max(static_cast<int>(std::floor(lo_x)) + x_shift - 2, 0);
    const int x1 = std::min(static_cast<int>(std::ceil(hi_x)) + x_shift + 3, w);
    const int y0 = std::max(static_cast<int>(std::floor(lo_y)) - 2, 0);
    const int y1 = std::min(static_cast<int>(std::ceil(hi_y)) + 3, 512);
    wst_add(slot, x0, y0, x1, y1);
}

void wst_add(int slot, int x0, int y0, int x1, int y1) {
    if (slot < 0 || slot >= kWideSlots) return;
    const int w = g_gl_wide.width;
    x0 = std::clamp(x0, 0, w);
    x1 = std::clamp(x1, 0, w);
    y0 = std::clamp(y0, 0, 512);
    y1 = std::clamp(y1, 0, 512);
    if (x0 >= x1 || y0 >= y1) return;
    GlWideSlot& s = g_gl_wide.slots[slot];
    if (empty(s)) {
        s.sx0 = x0, s.sx1 = x1, s.sy0 = y0, s.sy1 = y1;
        return;
    }
    s.sx0 = std::min(s.sx0, x0);
    s.sx1 = std::max(s.sx1, x1);
    s.sy0 = std::min(s.sy0, y0);
    s.sy1 = std::max(s.sy1, y1);
}

void wst_rebuild(int slot, int margins_only) {
    GlWideSlot& s = g_gl_wide.slots[slot];
    if (empty(s)) return;
    const int w = g_gl_wide.width, m = g_gl_wide.margin;
    if (margins_only && m > 0 && m < w - m) {
        if (s.sx0 < m) rebuild_part(s, s.sx0, std::min(s.sx1, m), s.sy0, s.sy1);
        if (s.sx1 > w - m) rebuild_part(s, std::max(s.sx0, w - m), s.sx1, s.sy0, s.sy1);
        const int mid0 = std::max(s.sx0, m), mid1 = std::min(s.sx1, w - m);
        if (mid0 < mid1) {
            s.sx0 = mid0;
            s.sx1 = mid1;
        } else {
            s.sx0 = s.sx1 = s.sy0 = s.sy1 = 0;
        }
        return;
    }
    rebuild_part(s, s.sx0, s.sx1, s.sy0, s.sy1);
    s.sx0 = s.sx1 = s.sy0 = s.sy1 = 0;
}

void rebuild_target_stencil_tiled(GLuint framebuffer, int surface_w, int surface_h, int x, int y, int w, int h) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, surface_w), y1 = std::min(y + h, surface_h);
    if (x0 >= x1 || y0 >= y1) return;
    const int tile_w = std::min(x1 - x0, kStencilTile), tile_h = std::min(y1 - y0, kStencilTile);
    if (!stage_tex_grow(g_gl.scratch_tex, &g_gl.scratch_w, &g_gl.scratch_h, tile_w, tile_h, "copy/stencil scratch",
                        &g_gl.scratch_refused))
        return;
    for (int ty = y0; ty < y1; ty += kStencilTile) {
        for (int tx = x0; tx < x1; tx += kStencilTile) {
            const int tw = std::min(kStencilTile, x1 - tx), th = std::min(kStencilTile, y1 - ty);
            glf.Disable(GL_SCISSOR_TEST);
            gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, framebuffer);
            gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, g_gl.scratch_fbo);
            glf.BlitFramebuffer(tx, ty, tx + tw, ty + th, 0, 0, tw, th, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            gl_bind_fb_redirect(GL_FRAMEBUFFER, framebuffer);
            glf.Viewport(0, 0, surface_w, surface_h);
            glf.Enable(GL_SCISSOR_TEST);
            glf.Scissor(tx, ty, tw, th);
            glcap_disable(GL_BLEND);
            glcap_enable(GL_STENCIL_TEST);
            glf.StencilMask(1);
            glf.ClearStencil(0);
            glf.Clear(GL_STENCIL_BUFFER_BIT);
            glf.StencilFunc(GL_ALWAYS, 1, 1);
            glf.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
            glf.ColorMask(0, 0, 0, 0);
            glf.UseProgram(g_gl.stencil_prog);
            glf.ActiveTexture(GL_TEXTURE0);
            glf.BindTexture(GL_TEXTURE_2D, g_gl.scratch_tex);
            glf.Uniform1i(g_gl_u.stencil_src, 0);
            glf.Uniform2f(g_gl_u.stencil_off, static_cast<float>(tx), static_cast<float>(ty));
            glf.BindVertexArray(g_gl.full_vao);
            glf.DrawArrays(GL_TRIANGLES, 0, 3);
            glf.ColorMask(1, 1, 1, 1);
        }
    }
    glf.Uniform2f(g_gl_u.stencil_off, 0.0f, 0.0f);
    glcap_disable(GL_STENCIL_TEST);
    glf.Disable(GL_SCISSOR_TEST);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
}

void wide_stencil_ready(void) {
    const GlWideState& w = g_gl_wide;
    if (w.bound == 0 || !g_glb.check_mask || g_gl_scale.internal_scale <= 1 || full_rebuilds_only()) return;
    int slot = -1;
    for (int i = 0; i < kWideSlots; ++i)
        if (w.slots[i].fbo == w.bound) slot = i;
    if (slot < 0 || empty(w.slots[slot])) return;
    if (gl_renderer_settings().wide_fast && gpu_ws_netplay_local_viewport_width() <= 0 && !w.view_on &&
        !gpu_ws_background_requires_full_composite())
        return;
    hiw_flush_queue();
    wst_rebuild(slot, 0);
}
