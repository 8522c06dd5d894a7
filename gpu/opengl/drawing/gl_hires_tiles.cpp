// High-resolution window tiles: up to four VRAM column ranges kept at the internal scale, made,
// merged and filled from the 1x VRAM surface and the tiles they replace.
#include <algorithm>
#include <cstdio>

#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

namespace {

HiwTile s_tiles[kHiwMaxTiles];
int s_count = 0;
uint64_t s_made = 0;
int s_fit_logged = 0;
int s_alloc_logged = 0;
HiwTarget s_target;
GLuint s_copy_tex = 0, s_copy_fbo = 0;  // the high-resolution copy scratch
int s_copy_w = 0, s_copy_h = 0, s_copy_refused = 0;
bool s_covered[1024];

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


void hiw_blit_begin(const HiwTile& tile, GLuint texture, float divisor, float offset_x, float offset_y, int set_mask) {
    const int s = g_gl_scale.internal_scale;
    const int columns = tile.x1 - tile.x0;
    gl_bind_fb_redirect(GL_FRAMEBUFFER, tile.fbo);
    glf.Viewport(0, 0, columns * s, 512 * s);
    glf.Enable(GL_SCISSOR_TEST);
    glcap_disable(GL_BLEND);
    const GlCopyUniforms& u = g_gl_u.wide_copy;
    glf.UseProgram(g_gl.wide_copy_prog);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, texture);
    glf.Uniform1i(u.src, 0);
    glf.Uniform1f(u.src_div, divisor);
    glf.Uniform2f(u.src_off, offset_x, offset_y);
    glf.Uniform1i(u.maskset, set_mask);
    glf.Uniform1f(u.shift, g_gl_u.window_shift);
    glf.Uniform1f(u.xoff, static_cast<float>(-tile.x0));
    glf.Uniform1f(u.xhalf, static_cast<float>(columns) / 2.0f);
    glf.BindVertexArray(g_gl.copy_vao);
    glf.BindBuffer(GL_ARRAY_BUFFER, g_gl.copy_vbo);
}

void hiw_upload_rects(const GlRect* rects, int n) {
    if (!hiw_active() || n <= 0) return;
    hiw_flush_queue();
    const int s = g_gl_scale.internal_scale;
    for (int t = 0; t < s_count; ++t) {
        const HiwTile& tile = s_tiles[t];
        bool begun = false;
        for (int i = 0; i < n; ++i) {
            const GlRect& r = rects[i];
            const int x0 = std::max(r.x0, tile.x0), x1 = std::min(r.x1 + 1, tile.x1);
            if (x1 <= x0) continue;
            if (!begun) {
                begun = true;
                hiw_blit_begin(tile, g_gl.native_tex, static_cast<float>(s), static_cast<float>(tile.x0), 0.0f, 0);
            }
            glf.Scissor((x0 - tile.x0) * s, r.y0 * s, (x1 - x0) * s, (r.y1 - r.y0 + 1) * s);
            // The stencil takes each uploaded texel's own mask bit.
            copy_quad_two_pass(g_gl_u.wide_copy.stp_pass, x0, r.y0, x1, r.y1 + 1, 0, 0);
        }
        if (begun) {
            glf.BindBuffer(GL_ARRAY_BUFFER, 0);
            hr_end();
        }
    }
}

namespace {

// The high-resolution copy scratch grown to w x h and bound as draw framebuffer; false when refused.
bool copy_scratch_ready(int w, int h) {
    if (s_copy_tex == 0) {
        s_copy_tex = make_tex(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE);
        s_copy_w = s_copy_h = 1;
        if (!make_fbo(&s_copy_fbo, s_copy_tex, 0)) {
            glf.DeleteTextures(1, &s_copy_tex);
            s_copy_tex = 0;
            return false;
        }
    }
    if (!stage_tex_grow(s_copy_tex, &s_copy_w, &s_copy_h, w, h, "high-resolution copy scratch", &s_copy_refused))
        return false;
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, s_copy_fbo);
    return true;
}

// Draws the columns [r0, r1) x rows [dy, dy + h) of a tile with the copy passes of the mask bits.
void copy_run(const HiwTile& tile, int r0, int r1, int dy, int h) {
    const int s = g_gl_scale.internal_scale;
    glf.Scissor((r0 - tile.x0) * s, dy * s, (r1 - r0) * s, h * s);
    copy_quad_two_pass(g_gl_u.wide_copy.stp_pass, r0, dy, r1, dy + h, g_glb.set_mask, g_glb.check_mask);
}

// One strip [p, q) of a copy's destination columns.
void copy_strip(int p, int q, int sx, int sy, int dx, int dy, int h, int ox, int oy) {
    const int s = g_gl_scale.internal_scale;
    std::fill(s_covered + p, s_covered + q, false);
    bool first = true, scratch = false;
    // A source that wraps past the last row lies partly outside every tile: the 1x scratch holds it.
    for (int i = 0; i < s_count && sy + h <= 512; ++i) {
        const HiwTile& t = s_tiles[i];
        const int lo = std::max(p + sx - dx, t.x0), hi = std::min(q + sx - dx, t.x1);
        if (lo >= hi) continue;
        if (first) {
            first = false;
            scratch = copy_scratch_ready((q - p) * s, h * s);
        }
        if (!scratch) break;
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, t.fbo);
        glf.BlitFramebuffer((lo - t.x0) * s, sy * s, (hi - t.x0) * s, (sy + h) * s, (lo + dx - sx - p) * s, 0,
                            (hi + dx - sx - p) * s, h * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        std::fill(s_covered + lo + dx - sx, s_covered + hi + dx - sx, true);
    }
    for (int i = 0; i < s_count; ++i) {
        const HiwTile& t = s_tiles[i];
        const int c0 = std::max(p, t.x0), c1 = std::min(q, t.x1);
        if (c0 >= c1) continue;
        for (const bool covered : {false, true}) {
            bool begun = false;
            for (int r0 = c0; r0 < c1;) {
                int r1 = r0;
                while (r1 < c1 && s_covered[r1] == s_covered[r0]) ++r1;
                if (s_covered[r0] == covered) {
                    if (!begun) {
                        begun = true;
                        if (covered)
                            hiw_blit_begin(t, s_copy_tex, 1.0f, float((t.x0 - p) * s), float(-dy * s), g_glb.set_mask);
                        else
                            hiw_blit_begin(t, g_gl.scratch_tex, float(s), float(t.x0 - dx + ox), float(oy - dy),
                                           g_glb.set_mask);
                    }
                    copy_run(t, r0, r1, dy, h);
                }
                r0 = r1;
            }
        }
        glf.BindBuffer(GL_ARRAY_BUFFER, 0);
        hr_end();
    }
}

}  // namespace

void hiw_copy_rect(int sx, int sy, int dx, int dy, int w, int h, int ox, int oy) {
    if (!hiw_active() || w <= 0 || h <= 0) return;
    hiw_flush_queue();
    int a = 1024, b = 0;
    for (int i = 0; i < s_count; ++i) {
        const int lo = std::max(dx, s_tiles[i].x0), hi = std::min(dx + w, s_tiles[i].x1);
        if (lo >= hi) continue;
        a = std::min(a, lo);
        b = std::max(b, hi);
    }
    if (a >= b) return;
    const int limit = g_gl_scale.gpu_dim_limit;
    const int v = limit > 0 ? std::max(1, limit / g_gl_scale.internal_scale) : b - a;
    if (sx < dx) {
        for (int q = b; q > a; q -= v) copy_strip(std::max(a, q - v), q, sx, sy, dx, dy, h, ox, oy);
    } else {
        for (int p = a; p < b; p += v) copy_strip(p, std::min(b, p + v), sx, sy, dx, dy, h, ox, oy);
    }
}

void hiw_target_create(void) {
    hiw_target_release();
    s_target.tex = make_tex(GL_RGBA8, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE);
    if (make_fbo(&s_target.fbo, s_target.tex, 0)) {
        s_target.w = s_target.h = 64;
        return;
    }
    hiw_target_release();
}

void hiw_target_release(void) {
    if (g_gl_ctx.context != nullptr) {
        if (s_target.fbo) glf.DeleteFramebuffers(1, &s_target.fbo);
        if (s_target.tex) glf.DeleteTextures(1, &s_target.tex);
    }
    s_target = HiwTarget{};
}

const HiwTarget& hiw_target(void) { return s_target; }

int hiw_tile_count(void) { return s_count; }
const HiwTile* hiw_tile(int index) { return index >= 0 && index < s_count ? &s_tiles[index] : nullptr; }
uint64_t hiw_tiles_made(void) { return s_made; }

void hiw_release_tiles(void) {
    for (int i = 0; i < s_count; ++i) release(s_tiles[i]);
    if (g_gl_ctx.context != nullptr) {
        if (s_copy_fbo) glf.DeleteFramebuffers(1, &s_copy_fbo);
        if (s_copy_tex) glf.DeleteTextures(1, &s_copy_tex);
    }
    s_copy_fbo = s_copy_tex = 0;
    s_copy_w = s_copy_h = s_copy_refused = 0;
    s_count = 0;
    s_made = 0;
    s_fit_logged = 0;
    s_alloc_logged = 0;
}
