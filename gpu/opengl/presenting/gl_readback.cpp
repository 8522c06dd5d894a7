// Read-back of the GL side into the CPU copy, display read-backs, the 24-bit display policy, the
// wide-aspect fit and the scale report.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "gpu/display.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_readback.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/software/sw_backend.h"
#include "platform/sdl/sdl3.h"

namespace {

constexpr uint32_t kSiteEnsureCpu = 0x0B01;
constexpr uint32_t kSiteReadDisplay = 0x0B02;
constexpr uint32_t kSiteDepth24Leave = 0x0B03;

}  // namespace

void ensure_cpu(void) {
    if (!gl_ready() || !g_gl_coh.cpu_stale || rt_on_render_thread()) return;
    if (gl_cpu_copy_authority()) {
        gl_stale_clear();
        return;
    }
    gl_flush_batches(kSiteEnsureCpu);
    flush_cpu_upload();
    pack_flush();
    GlRect r = g_gl_coh.stale;
    if (!r.valid) r = GlRect{0, 0, 1023, 511, 1};
    // The pixels an open GP0 upload has written so far are in the CPU copy only: they stay.
    const auto written = gpu_vram_upload_written(g_glb.vram);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.raw_fbo);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 2);
    glf.PixelStorei(GL_PACK_ROW_LENGTH, 1024);
    glf.ReadPixels(r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                   g_glb.vram + r.y0 * 1024 + r.x0);
    for (const auto& [i, pixel] : written) g_glb.vram[i] = pixel;
    glf.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    gl_rows_rewritten(r.y0, r.y1);
    gl_stale_clear();
    ++g_gl_coh.readbacks;
    coh_push(7, r.x0, r.y0, r.x1, r.y1);
}

int gl_read_display_argb(int x, int y, int width, int height, uint32_t* dst, int stride, int64_t capacity,
                         int* out_w, int* out_h) {
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || dst == nullptr || !gl_ready() || x + width > 1024 ||
        y + height > 512)
        return 0;
    const int s = g_gl_scale.internal_scale;
    const int W = width * s, H = height * s;
    if (capacity < static_cast<int64_t>(W) * H || stride % 4 != 0 || stride < W * 4) return 0;
    gl_flush_batches(kSiteReadDisplay);
    flush_cpu_upload();
    GLint saved_read = 0, saved_pack_buffer = 0, saved_row = 0, saved_align = 0;
    glf.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &saved_read);
    glf.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &saved_pack_buffer);
    glf.GetIntegerv(GL_PACK_ROW_LENGTH, &saved_row);
    glf.GetIntegerv(GL_PACK_ALIGNMENT, &saved_align);
    glf.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
    glf.PixelStorei(GL_PACK_ROW_LENGTH, stride / 4);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    glf.ReadPixels(x * s, y * s, W, H, GL_BGRA, GL_UNSIGNED_BYTE, dst);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, static_cast<GLuint>(saved_read));
    glf.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(saved_pack_buffer));
    glf.PixelStorei(GL_PACK_ROW_LENGTH, saved_row);
    glf.PixelStorei(GL_PACK_ALIGNMENT, saved_align);
    for (int row = 0; row < H; ++row) {
        uint32_t* p = dst + static_cast<int64_t>(row) * (stride / 4);
        for (int i = 0; i < W; ++i) p[i] |= 0xFF000000u;
    }
    if (out_w) *out_w = W;
    if (out_h) *out_h = H;
    return W * H;
}

extern "C" {

int gl_renderer_read_display_hires(int x, int y, int width, int height, uint32_t* dst, int64_t capacity, int* out_w,
                                   int* out_h) {
    gl_acquire("read_display_hires");
    return gl_read_display_argb(x, y, width, height, dst, width * g_gl_scale.internal_scale * 4, capacity, out_w, out_h);
}

int gl_renderer_capture_display_hires(uint32_t* dst, int stride, int x, int y, int width, int height) {
    gl_acquire("capture_display_hires");
    if (dst == nullptr || width < 1 || height < 1 || stride < width * g_gl_scale.internal_scale * 4) return 0;
    depth24_upload_policy();
    if (stride > 0 && stride % 4 == 0 && gl_ready() && !g_gl_coh.depth24_mode) {
        const int n = gl_read_display_argb(x, y, width, height, dst, stride, INT64_MAX, nullptr, nullptr);
        if (n > 0) return n;
    }
    ensure_cpu();
    return sw_render_display_hires(dst, stride, x, y, width, height);
}

void depth24_upload_policy(void) {
    // The render thread starts only with the mode off and nothing turns it on while it runs, so
    // there the mode is left alone: the emulation thread reads it at every frame boundary.
    if (!gl_ready() || rt_running()) return;
    const int now = gpu_display_is_depth24();
    if (now && !g_gl_coh.depth24_mode) {
        ensure_cpu();
        g_gl_coh.upload_count = 0;
        g_gl_coh.depth24_band = GlRect{};
    } else if (!now && g_gl_coh.depth24_mode) {
        g_gl_coh.depth24_mode = 0;
        const GlRect band = g_gl_coh.depth24_band;
        if (band.valid) {
            gl_flush_batches(kSiteDepth24Leave);
            hiw_flush_queue();
            const int s = g_gl_scale.surface_scale;
            const int w = band.x1 - band.x0 + 1, h = band.y1 - band.y0 + 1;
            hr_begin(0);
            glcap_disable(GL_BLEND);
            glcap_disable(GL_STENCIL_TEST);
            glf.Scissor(band.x0 * s, band.y0 * s, w * s, h * s);
            glf.ClearColor(0, 0, 0, 0);
            glf.ClearStencil(0);
            glf.StencilMask(0xFF);
            glf.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            hiw_clear_rect(band.x0, band.y0, w, h, 0.0f, 0.0f, 0.0f);
            glf.Disable(GL_SCISSOR_TEST);
            gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
            // The raw mirror holds integers, which a clear colour cannot write: zero words go up instead.
            std::memset(g_gl.staging, 0, static_cast<size_t>(w) * h * 2);
            glf.ActiveTexture(GL_TEXTURE0);
            glf.BindTexture(GL_TEXTURE_2D, g_gl.raw_tex);
            glf.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
            glf.TexSubImage2D(GL_TEXTURE_2D, 0, band.x0, band.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, g_gl.staging);
            glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            rect_add(&g_gl_coh.pack, band.x0, band.y0, band.x1, band.y1);
            if (!gl_renderer_cpu_auth_dual() && !g_gl_ctx.hd_texture_mode) gl_stale_grow(band.x0, band.y0, band.x1, band.y1);
            present_dirty_rect(band.x0, band.y0, band.x1, band.y1, 1);
            g_gl_coh.depth24_band = GlRect{};
        }
        flush_cpu_upload();
        gpu_depth24_upload_span_reset();
        gl_renderer_invalidate_present();
    }
    g_gl_coh.depth24_mode = now;
}

void gl_renderer_note_present_depth24(int flag) {
    gl_acquire("present_d24");
    g_gl_coh.present_depth24 = flag != 0;
}

int gl_renderer_fit_wide_aspect(int a, int* p, int* q) {
    const int g = g_gl_scale.gpu_dim_limit;
    if (!gl_ready() || g <= 0) return 0;
    const int s = std::max({g_gl_scale.internal_scale, g_gl_scale.dynres_ceiling, 1});
    const int e = (g < 512 * s || g / s < 2) ? 1 : g / s;
    if (a <= 0 || p == nullptr || q == nullptr) return 0;
    int needed = a;
    if (*p > 0 && *q > 0 && 4 * *q < 3 * *p) needed = a + 2 * ((4 * *q + a * (3 * *p - 4 * *q)) / (8 * *q));
    if (e >= needed) return 0;
    if (a >= e - 1) {
        *p = 4;
        *q = 3;
    } else {
        const int num = (e - 1) * 4, den = a * 3;
        const int d = std::gcd(num, den);
        *p = num / d;
        *q = den / d;
    }
    return 1;
}

int gl_renderer_scale_info(GlScaleInfo* r) {
    if (r == nullptr) return 0;
    gl_acquire("scale_info");
    const bool active = gl_ready();
    *r = GlScaleInfo{};
    const GlScaleState& st = g_gl_scale;
    const uint64_t budget_mib = st.vram_budget_bytes / 1048576;
    r->requested_scale = st.requested_scale;
    r->internal_scale = active ? st.internal_scale : 0;
    int reach = 1;
    if (st.gpu_dim_limit > 0) {
        for (int n = 32; n >= 1; --n) {
            const bool fits = n * 1024 <= st.gpu_dim_limit &&
                              (st.vram_budget_bytes == 0 || static_cast<uint64_t>(n) * n * 4 * 1048576 <= st.vram_budget_bytes);
            if (fits) {
                reach = n;
                break;
            }
        }
        reach = std::max(reach, std::min(st.gpu_dim_limit / 512, 32));
    } else if (st.vram_budget_bytes == 0) {
        reach = 32;
    } else {
        for (int n = 32; n >= 1; --n)
            if (static_cast<uint64_t>(n) * n * 4 * 1048576 <= st.vram_budget_bytes) {
                reach = n;
                break;
            }
    }
    r->largest_scale = reach;
    r->gpu_limit = st.gpu_dim_limit;
    r->clamp_reasons = st.scale_clamp_reasons;
    r->surface_retries = st.surface_retries;
    r->budget_mib = static_cast<int32_t>(budget_mib);
    r->surface_width = active ? 1024 * st.surface_scale_allocated : 0;
    r->surface_height = active ? 512 * st.surface_scale_allocated : 0;
    if (active && g_gl_ctx.window != nullptr)
        SDL_GetWindowSizeInPixels(g_gl_ctx.window, &r->window_width, &r->window_height);
    r->surface_scale = active ? st.surface_scale : 0;
    r->hires_window = st.hires_window;
    if (const HiwTile* t = active ? hiw_tile(0) : nullptr) {
        r->tile_x0 = t->x0;
        r->tile_width = t->x1 - t->x0;
        r->tile_out_width = r->tile_width * st.internal_scale;
        r->tile_height = 512 * st.internal_scale;
    }
    r->tile_allocations = static_cast<int32_t>(hiw_tiles_made());
    r->tile_count = hiw_tile_count();
    uint64_t tile_bytes = 0;
    const uint64_t per_column = static_cast<uint64_t>(st.internal_scale) * st.internal_scale * 4096;
    for (int i = 0; i < hiw_tile_count(); ++i) tile_bytes += (hiw_tile(i)->x1 - hiw_tile(i)->x0) * per_column;
    r->tiles_mib = static_cast<int32_t>(tile_bytes >> 20);
    r->dynres_ceiling = active ? st.dynres_ceiling : 0;
    return active ? 1 : 0;
}

}  // extern "C"
