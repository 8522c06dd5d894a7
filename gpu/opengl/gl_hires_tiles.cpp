// High-resolution window tiles: up to four VRAM column ranges kept at the internal scale, made,
// merged and filled from the 1x VRAM surface and the tiles they replace.
#include <algorithm>
#include <cstdio>

#include "gpu/opengl/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_wide.h"

namespace {

HiwTile s_tiles[kHiwMaxTiles];
int s_count = 0;
uint64_t s_made = 0;
int s_fit_logged = 0;
int s_alloc_logged = 0;

uint64_t tile_bytes(int columns, int s) { return static_cast<uint64_t>(columns) * s * s * 4096; }

void release(HiwTile& t) {
    if (g_gl_ctx.context != nullptr) {
        if (t.fbo) glf.DeleteFramebuffers(1, &t.fbo);
        if (t.rb) glf.DeleteRenderbuffers(1, &t.rb);
        if (t.tex) glf.DeleteTextures(1, &t.tex);
    }
    t = HiwTile{};
}

// Copies the columns [x0, x1) of the tile `from` into `to`.
void copy_overlap(const HiwTile& from, const HiwTile& to, int s) {
    const int x0 = std::max(from.x0, to.x0), x1 = std::min(from.x1, to.x1);
    if (x1 <= x0) return;
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, from.fbo);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, to.fbo);
    glf.BlitFramebuffer((x0 - from.x0) * s, 0, (x1 - from.x0) * s, 512 * s, (x0 - to.x0) * s, 0, (x1 - to.x0) * s,
                        512 * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

}  // namespace

const HiwTile* hiw_alloc_tile(int x0, int x1, unsigned replace_mask) {
    const int s = g_gl_scale.internal_scale;
    const int columns = x1 - x0;
    int kept = 0;
    uint64_t kept_bytes = 0;
    for (int i = 0; i < s_count; ++i)
        if (!(replace_mask & (1u << i))) {
            ++kept;
            kept_bytes += tile_bytes(s_tiles[i].x1 - s_tiles[i].x0, s);
        }
    const int limit = g_gl_scale.gpu_dim_limit;
    if (kept >= kHiwMaxTiles || (limit > 0 && (columns * s > limit || 512 * s > limit))) return nullptr;
    if (g_gl_scale.vram_budget_bytes > 0 && kept_bytes + tile_bytes(columns, s) > g_gl_scale.vram_budget_bytes)
        return nullptr;
    HiwTile t;
    t.x0 = x0;
    t.x1 = x1;
    while (glf.GetError() != GL_NO_ERROR) {
    }
    t.tex = make_tex(GL_RGBA8, columns * s, 512 * s, GL_RGBA, GL_UNSIGNED_BYTE);
    glf.GenRenderbuffers(1, &t.rb);
    glf.BindRenderbuffer(GL_RENDERBUFFER, t.rb);
    glf.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, columns * s, 512 * s);
    glf.BindRenderbuffer(GL_RENDERBUFFER, 0);
    if (glf.GetError() != GL_NO_ERROR || !make_fbo(&t.fbo, t.tex, t.rb)) {
        release(t);
        if (!s_alloc_logged) {
            s_alloc_logged = 1;
            std::printf("psxzorv: GL high-resolution window %dx%d failed to allocate; that display presents at 1x\n",
                        columns * s, 512 * s);
        }
        return nullptr;
    }
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, t.fbo);
    glf.StencilMask(255);
    glf.ClearStencil(0);
    glf.ClearDepth(1.0);
    glf.Clear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const int vs = g_gl_scale.surface_scale;
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, t.fbo);
    glf.BlitFramebuffer(x0 * vs, 0, x1 * vs, 512 * vs, 0, 0, columns * s, 512 * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    for (int i = 0; i < s_count; ++i) copy_overlap(s_tiles[i], t, s);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, 0);
    int n = 0;
    for (int i = 0; i < s_count; ++i) {
        if (replace_mask & (1u << i))
            release(s_tiles[i]);
        else
            s_tiles[n++] = s_tiles[i];
    }
    for (int i = n; i < kHiwMaxTiles; ++i) s_tiles[i] = HiwTile{};
    s_tiles[n] = t;
    s_count = n + 1;
    ++s_made;
    rebuild_target_stencil_tiled(t.fbo, columns * s, 512 * s, 0, 0, columns * s, 512 * s);
    std::printf("psxzorv: GL high-resolution window x=[%d,%d) at %dx: %dx%d (%llu MiB; %d tile%s)\n", x0, x1, s,
                columns * s, 512 * s, static_cast<unsigned long long>(tile_bytes(columns, s) >> 20), s_count,
                s_count == 1 ? "" : "s");
    return &s_tiles[s_count - 1];
}

const HiwTile* hiw_ensure(int first, int end) {
    if (!g_gl_scale.hires_window || !gl_ready()) return nullptr;
    first = std::max(first, 0);
    end = std::min(end, 1024);
    if (end <= first) return nullptr;
    hiw_flush_queue();
    const int x0 = first / 64 * 64, x1 = std::min((end + 63) / 64 * 64, 1024);
    for (int i = 0; i < s_count; ++i)
        if (s_tiles[i].x0 <= first && end <= s_tiles[i].x1) return &s_tiles[i];
    unsigned all = 0, overlapping = 0;
    int lo = x0, hi = x1, olo = x0, ohi = x1;
    for (int i = 0; i < s_count; ++i) {
        all |= 1u << i;
        lo = std::min(lo, s_tiles[i].x0);
        hi = std::max(hi, s_tiles[i].x1);
        if (s_tiles[i].x0 < x1 && x0 < s_tiles[i].x1) {
            overlapping |= 1u << i;
            olo = std::min(olo, s_tiles[i].x0);
            ohi = std::max(ohi, s_tiles[i].x1);
        }
    }
    const HiwTile* t = hiw_alloc_tile(lo, hi, all);
    if (t == nullptr && overlapping != 0 && overlapping != all) t = hiw_alloc_tile(olo, ohi, overlapping);
    if (t == nullptr && s_count > 0) t = hiw_alloc_tile(x0, x1, 0);
    if (t == nullptr && !s_fit_logged) {
        s_fit_logged = 1;
        std::printf("psxzorv: GL high-resolution window [%d,%d) at %dx does not fit beside %d tile%s (GPU limit %d, "
                    "%llu MiB budget); that display presents at 1x\n",
                    x0, x1, g_gl_scale.internal_scale, s_count, s_count == 1 ? "" : "s", g_gl_scale.gpu_dim_limit,
                    static_cast<unsigned long long>(g_gl_scale.vram_budget_bytes >> 20));
    }
    return t;
}

void hiw_refresh_rect(int x, int y, int w, int h) {
    if (!hiw_active() || w <= 0 || h <= 0) return;
    const int s = g_gl_scale.internal_scale, vs = g_gl_scale.surface_scale;
    const int y0 = std::max(y, 0), y1 = std::min(y + h, 512);
    for (int i = 0; i < s_count; ++i) {
        const HiwTile& t = s_tiles[i];
        const int x0 = std::max(x, t.x0), x1 = std::min(x + w, t.x1);
        if (x1 <= x0 || y1 <= y0) continue;
        glf.Disable(GL_SCISSOR_TEST);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
        gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, t.fbo);
        glf.BlitFramebuffer(x0 * vs, y0 * vs, x1 * vs, y1 * vs, (x0 - t.x0) * s, y0 * s, (x1 - t.x0) * s, y1 * s,
                            GL_COLOR_BUFFER_BIT, GL_NEAREST);
        rebuild_target_stencil_tiled(t.fbo, (t.x1 - t.x0) * s, 512 * s, (x0 - t.x0) * s, y0 * s, (x1 - x0) * s,
                                     (y1 - y0) * s);
    }
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
}

int hiw_tile_count(void) { return s_count; }
const HiwTile* hiw_tile(int index) { return index >= 0 && index < s_count ? &s_tiles[index] : nullptr; }
uint64_t hiw_tiles_made(void) { return s_made; }

void hiw_release_tiles(void) {
    for (int i = 0; i < s_count; ++i) release(s_tiles[i]);
    s_count = 0;
    s_made = 0;
    s_fit_logged = 0;
    s_alloc_logged = 0;
}
