// VRAM rectangle operations and transfers of the OpenGL back end: fill, copy, pixel and block
// reads and writes, and the CPU scan-outs.
#include <algorithm>
#include <cstdio>

#include "gpu/display.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/render_passes/gl_render_passes.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/software/sw_backend.h"

namespace {

constexpr uint32_t kSiteFill = 0x0501;
constexpr uint32_t kSiteCopy = 0x0502;

// A piece of a wrapped rectangle: VRAM position, size, and its offset inside the whole rectangle.
struct Piece {
    int x, y, w, h, ox, oy;
};

// Splits a w x h rectangle at (x, y) (already wrapped into VRAM) at the right and bottom edges.
int wrap_pieces(int x, int y, int w, int h, Piece* out) {
    const int w1 = std::min(w, 1024 - x), h1 = std::min(h, 512 - y);
    int n = 0;
    out[n++] = {x, y, w1, h1, 0, 0};
    if (w > w1) out[n++] = {0, y, w - w1, h1, w1, 0};
    if (h > h1) out[n++] = {x, 0, w1, h - h1, 0, h1};
    if (w > w1 && h > h1) out[n++] = {0, 0, w - w1, h - h1, w1, h1};
    return n;
}

// Bookkeeping of a GPU write into a piece: pack, stale rectangle and the present's cells.
void note_gpu_write(const Piece& p) {
    const int x1 = p.x + p.w - 1, y1 = p.y + p.h - 1;
    rect_add(&g_gl_coh.pack, p.x, p.y, x1, y1);
    if (!gl_cpu_copy_authority()) gl_stale_grow(p.x, p.y, x1, y1);
    present_dirty_rect(p.x, p.y, x1, y1, 1);
}

// Whether a block lies inside VRAM and away from the stale rectangle, so the CPU copy can serve it.
bool cpu_copy_serves(int x, int y, int w, int h) {
    const GlRect& s = g_gl_coh.stale;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 1024 || y + h > 512) return false;
    if (!g_gl_coh.cpu_stale || !s.valid) return false;
    return x + w - 1 < s.x0 || x > s.x1 || y + h - 1 < s.y0 || y > s.y1;
}

// Runs a VRAM write of the software renderer when the mirror rule asks for it.
template <typename Draw>
void mirror(Draw draw) {
    if (!gl_mirror_wanted()) return;
    int saved = 0;
    gl_mirror_enter(&saved);
    draw();
    gl_mirror_leave(saved);
}

}  // namespace

void fill_segment(int x, int y, int w, int h, float r, float g, float b) {
    if (w <= 0 || h <= 0) return;
    const int s = g_gl_scale.surface_scale;
    glf.Scissor(x * s, y * s, w * s, h * s);
    glf.ClearColor(r, g, b, 0.0f);
    glf.ClearStencil(0);
    glf.StencilMask(0xFF);
    glf.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    note_gpu_write(Piece{x, y, w, h, 0, 0});
}

int stage_tex_grow(GLuint texture, int* width, int* height, int want_w, int want_h, const char* label,
                   int* refused_once) {
    if (*width >= want_w && *height >= want_h) return 1;
    const int nw = std::max(want_w, *width), nh = std::max(want_h, *height);
    const int limit = g_gl_scale.gpu_dim_limit;
    if (nw > 0 && nh > 0 && (limit <= 0 || (nw <= limit && nh <= limit))) {
        while (glf.GetError() != GL_NO_ERROR) {
        }
        glf.ActiveTexture(GL_TEXTURE0);
        glf.BindTexture(GL_TEXTURE_2D, texture);
        glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        if (glf.GetError() == GL_NO_ERROR) {
            *width = nw;
            *height = nh;
            return 1;
        }
        if (*width > 0 && *height > 0)
            glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, *width, *height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        while (glf.GetError() != GL_NO_ERROR) {
        }
    }
    if (!*refused_once) {
        std::printf("psxzorv: GL %s %dx%d refused (GPU limit %d); kept at %dx%d\n", label, nw, nh, limit, *width,
                    *height);
        *refused_once = 1;
    }
    return 0;
}

namespace {

// The GPU side of a copy of w x h (within VRAM size) from (sx, sy) to (dx, dy), wrapping at the
// VRAM edges on both sides as the software copy does: the source pieces are gathered into the
// scratch surface, then each destination piece is drawn from it.
void gpu_copy(int sx, int sy, int dx, int dy, int w, int h) {
    const int s = g_gl_scale.surface_scale;
    if (!stage_tex_grow(g_gl.scratch_tex, &g_gl.scratch_w, &g_gl.scratch_h, w * s, h * s, "copy/stencil scratch",
                        &g_gl.scratch_refused))
        return;
    Piece src[4], dst[4];
    const int ns = wrap_pieces(sx, sy, w, h, src);
    const int nd = wrap_pieces(dx, dy, w, h, dst);
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
    gl_bind_fb_redirect(GL_DRAW_FRAMEBUFFER, g_gl.scratch_fbo);
    for (int i = 0; i < ns; ++i) {
        const Piece& p = src[i];
        glf.BlitFramebuffer(p.x * s, p.y * s, (p.x + p.w) * s, (p.y + p.h) * s, p.ox * s, p.oy * s, (p.ox + p.w) * s,
                            (p.oy + p.h) * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);

    hr_begin(0);
    glcap_disable(GL_BLEND);
    glf.UseProgram(g_gl.copy_prog);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, g_gl.scratch_tex);
    glf.Uniform1i(g_gl_u.copy.src, 0);
    glf.Uniform1i(g_gl_u.copy.maskset, g_glb.set_mask);
    glf.Uniform1f(g_gl_u.copy.src_div, 1.0f);
    glf.BindVertexArray(g_gl.copy_vao);
    glf.BindBuffer(GL_ARRAY_BUFFER, g_gl.copy_vbo);
    for (int i = 0; i < nd; ++i) {
        const Piece& p = dst[i];
        glf.Scissor(p.x * s, p.y * s, p.w * s, p.h * s);
        glf.Uniform2f(g_gl_u.copy.src_off, static_cast<float>((p.ox - p.x) * s), static_cast<float>((p.oy - p.y) * s));
        copy_quad_two_pass(g_gl_u.copy.stp_pass, p.x, p.y, p.x + p.w, p.y + p.h, g_glb.set_mask, g_glb.check_mask);
    }
    glf.BindBuffer(GL_ARRAY_BUFFER, 0);
    hr_end();
    for (int i = 0; i < nd; ++i) {
        note_gpu_write(dst[i]);
        hiw_copy_rect((sx + dst[i].ox) & 1023, (sy + dst[i].oy) & 511, dst[i].x, dst[i].y, dst[i].w, dst[i].h,
                      dst[i].ox, dst[i].oy);
    }
}

}  // namespace

extern "C" {

void glb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    if (pass_refuse_write("fill", x, y, w, h)) return;
    depth_request_clear(2);
    glb_prologue();
    mirror([&] { sw_fill_rect(x, y, w, h, colour); });
    if (!gl_ready() || w < 1 || h < 1) return;
    gl_flush_batches(kSiteFill);
    flush_cpu_upload();
    const int c5[3] = {colour & 31, (colour >> 5) & 31, (colour >> 10) & 31};
    float rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = gl_renderer_settings().accurate_blending ? static_cast<float>(c5[i] * 8) / 255.0f
                                                          : static_cast<float>(c5[i]) / 31.0f;
    const int xw = x & 1023, yw = y & 511;
    Piece pieces[4];
    const int n = wrap_pieces(xw, yw, std::min(w, 1024), std::min(h, 512), pieces);
    hr_begin(0);
    for (int i = 0; i < n; ++i) fill_segment(pieces[i].x, pieces[i].y, pieces[i].w, pieces[i].h, rgb[0], rgb[1], rgb[2]);
    if (hiw_active())
        for (int i = 0; i < n; ++i)
            hiw_clear_rect(pieces[i].x, pieces[i].y, pieces[i].w, pieces[i].h, rgb[0], rgb[1], rgb[2]);
    glf.Disable(GL_SCISSOR_TEST);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
    coh_push(2, xw, yw, xw + w - 1, yw + h - 1);
}

// Rows of a copy whose destination lies below an overlapping source read rows the copy already wrote
// (the software copy goes row by row); such a copy runs in bands of the row distance.
void glb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (pass_refuse_write("copy", dx, dy, w, h)) return;
    glb_prologue();
    mirror([&] { sw_copy_rect(sx, sy, dx, dy, w, h); });
    if (!gl_ready() || w < 1 || h < 1) return;
    gl_flush_batches(kSiteCopy);
    flush_cpu_upload();
    w = std::min(w, 1024);
    h = std::min(h, 512);
    sx &= 1023;
    sy &= 511;
    dx &= 1023;
    dy &= 511;
    const int down = (dy - sy) & 511;
    const int apart = std::min((dx - sx) & 1023, (sx - dx) & 1023);
    const int band = down > 0 && down < h && apart < w ? down : h;
    for (int row = 0; row < h; row += band)
        gpu_copy(sx, (sy + row) & 511, dx, (dy + row) & 511, w, std::min(band, h - row));
    coh_push(3, sx, sy, sx + w - 1, sy + h - 1);
    coh_push(4, dx, dy, dx + w - 1, dy + h - 1);
}

void glb_vram_write(int x, int y, uint16_t pixel) {
    if (pass_refuse_write("poke", x & 1023, y & 511, 1, 1)) return;
    glb_prologue();
    sw_vram_write(x, y, pixel);
    up_add(x & 1023, y & 511, x & 1023, y & 511);
}

uint16_t glb_vram_read(int x, int y) {
    glb_prologue();
    if (!cpu_copy_serves(x, y, 1, 1)) ensure_cpu();
    return sw_vram_read(x, y);
}

void glb_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
    glb_prologue();
    if (!cpu_copy_serves(x, y, w, h)) ensure_cpu();
    sw_vram_transfer_out(x, y, w, h, dst);
}

int glb_render_display(uint32_t* dst, int stride, int x, int y, int w, int h) {
    glb_prologue();
    ensure_cpu();
    return sw_render_display(dst, stride, x, y, w, h);
}

int glb_render_display_hires(uint32_t* dst, int stride, int x, int y, int w, int h) {
    glb_prologue();
    ensure_cpu();
    return sw_render_display_hires(dst, stride, x, y, w, h);
}

void glb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
    if (pass_refuse_write("upload", x, y, w, h)) return;
    glb_prologue();
    sw_vram_transfer_in(x, y, w, h, src);
    bool movie_frame = false;
    if (g_gl_coh.depth24_mode && !rt_running() && gpu_display_is_depth24() && w > 0 && h > 0 && (w > 256 || h > 256)) {
        GpuDisplayInfo info{};
        gpu_get_display_info(&info);
        const int e = static_cast<int>(info.x & 1023), f = static_cast<int>(info.y & 511);
        const int W = std::max((static_cast<int>(info.width) * 3 + 1) / 2, 8);
        const int H = std::max(static_cast<int>(info.height), 1);
        const int xw = x & 1023, yw = y & 511;
        const bool overlap = xw < e + W && e < xw + w && yw < f + H && f < yw + h;
        const bool odd_size = h < H - 8 || h > H + 16 || w < (3 * W) / 4;
        movie_frame = overlap && !(odd_size && w * h < (W * H) / 2);
    }
    if (!movie_frame) {
        up_add_transfer(x, y, w, h);
    } else if (w >= 1024 && h >= 512) {
        up_add_transfer(x, y, w, h);
        g_gl_coh.depth24_band = GlRect{};
    } else {
        depth24_mark_scanout_band();
    }
    coh_push(9, x, y, x + w - 1, y + h - 1);
}

}  // extern "C"
