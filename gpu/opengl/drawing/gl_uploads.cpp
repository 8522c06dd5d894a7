// CPU-side VRAM uploads to the GL copies, packing of drawn areas into the raw mirror, the
// coherence ring and the modes that make the CPU copy the authority.
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "gpu/display.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/vram.h"
#include "runtime/clock/host_frame.h"
#include "runtime/env_switch.h"

namespace {

constexpr uint32_t kSiteUpload = 0x0601;
constexpr uint32_t kSitePublicUpload = 0x0602;
constexpr uint32_t kSiteHdMode = 0x0603;

bool inside(const GlRect& outer, int x0, int y0, int x1, int y1) {
    return x0 >= outer.x0 && y0 >= outer.y0 && x1 <= outer.x1 && y1 <= outer.y1;
}

void convert_rect(const uint16_t* vram, const GlRect& r, uint8_t* out) {
    for (int y = r.y0; y <= r.y1; ++y) {
        const uint16_t* row = vram + y * 1024;
        for (int x = r.x0; x <= r.x1; ++x) {
            const uint16_t p = row[x];
            *out++ = static_cast<uint8_t>((p & 31) << 3);
            *out++ = static_cast<uint8_t>(((p >> 5) & 31) << 3);
            *out++ = static_cast<uint8_t>(((p >> 10) & 31) << 3);
            *out++ = (p & 0x8000) ? 255 : 0;
        }
    }
}

// Upload performance counters (PSX_RUNTIME_PERF_DIAG): flushes, rectangles, pixels, and the
// nanoseconds spent converting, transferring and in the whole flush.
struct UploadPerf {
    int read = 0;
    int on = 0;
    uint64_t counters[6] = {};
};
UploadPerf s_perf;

// Pixel-unpack-buffer uploads of the raw mirror in HD-texture mode (PSX_GL_PBO_UPLOAD).
struct PboUpload {
    int read = 0;
    int on = 1;
};
PboUpload s_pbo;

uint64_t now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The raw mirror's words of the rectangle from the active CPU copy, through the pack upload buffer
// when that is on and can be had.
void upload_raw_words(const GlRect& r) {
    if (!s_pbo.read) gl_uploads_pbo_configure(env_switch_text("PSX_GL_PBO_UPLOAD"));
    const uint16_t* first = g_glb.vram + r.y0 * 1024 + r.x0;
    const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
    if (s_pbo.on && g_gl.pack_pbo == 0) glf.GenBuffers(1, &g_gl.pack_pbo);
    const bool through_buffer = s_pbo.on && g_gl.pack_pbo != 0;
    if (through_buffer) {
        const GLsizeiptr bytes = static_cast<GLsizeiptr>(h - 1) * 2048 + static_cast<GLsizeiptr>(w) * 2;
        glf.BindBuffer(GL_PIXEL_UNPACK_BUFFER, g_gl.pack_pbo);
        glf.BufferData(GL_PIXEL_UNPACK_BUFFER, bytes, first, GL_STREAM_DRAW);
    }
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, g_gl.raw_tex);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glf.PixelStorei(GL_UNPACK_ROW_LENGTH, 1024);
    glf.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                      through_buffer ? nullptr : first);
    glf.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (through_buffer) glf.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

}  // namespace

void coh_push(uint8_t kind, int x0, int y0, int x1, int y1) {
    GlCohEvent& e = g_gl_coh.coh_ring[g_gl_coh.coh_total & (kCohRingSize - 1)];
    e.frame = static_cast<uint32_t>(psx_host_frame_count());
    e.kind = kind;
    e.x0 = static_cast<int16_t>(x0);
    e.y0 = static_cast<int16_t>(y0);
    e.x1 = static_cast<int16_t>(x1);
    e.y1 = static_cast<int16_t>(y1);
    ++g_gl_coh.coh_total;
}

void gl_rows_rewritten(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, 511);
    if (last < first || rt_on_render_thread()) return;
    gpu_vram_dirty_mark_rows(static_cast<uint32_t>(first), static_cast<uint32_t>(last - first + 1));
}

void rect_add(GlRect* r, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, 1023);
    y1 = std::min(y1, 511);
    if (x1 < x0 || y1 < y0) return;
    if (r->valid) {
        r->x0 = std::min(r->x0, x0);
        r->y0 = std::min(r->y0, y0);
        r->x1 = std::max(r->x1, x1);
        r->y1 = std::max(r->y1, y1);
    } else {
        *r = GlRect{x0, y0, x1, y1, 1};
    }
}

void gl_stale_grow(int x0, int y0, int x1, int y1) {
    rect_add(&g_gl_coh.stale, x0, y0, x1, y1);
    g_gl_coh.cpu_stale = 1;
}

void gl_stale_clear(void) {
    g_gl_coh.stale = GlRect{};
    g_gl_coh.cpu_stale = 0;
}

void up_add(int x0, int y0, int x1, int y1) {
    x1 = std::min(x1, 1023);
    y1 = std::min(y1, 511);
    if (x1 < x0 || y1 < y0) return;
    GlCoherence& c = g_gl_coh;
    for (int i = 0; i < c.upload_count; ++i) {
        GlRect& p = c.uploads[i];
        if (inside(p, x0, y0, x1, y1)) return;
        if (x0 <= p.x0 && y0 <= p.y0 && x1 >= p.x1 && y1 >= p.y1) {
            p = GlRect{x0, y0, x1, y1, 1};
            return;
        }
        if (p.y0 == y0 && p.y1 == y1 && p.x1 + 1 >= x0 && x1 + 1 >= p.x0) {
            p.x0 = std::min(p.x0, x0);
            p.x1 = std::max(p.x1, x1);
            return;
        }
        if (p.x0 == x0 && p.x1 == x1 && p.y1 + 1 >= y0 && y1 + 1 >= p.y0) {
            p.y0 = std::min(p.y0, y0);
            p.y1 = std::max(p.y1, y1);
            return;
        }
    }
    if (c.upload_count == 16) {
        if (!gl_ready()) {
            GlRect box{x0, y0, x1, y1, 1};
            for (int i = 0; i < 16; ++i) rect_add(&box, c.uploads[i].x0, c.uploads[i].y0, c.uploads[i].x1, c.uploads[i].y1);
            c.uploads[0] = box;
            c.upload_count = 1;
            return;
        }
        flush_cpu_upload();
    }
    c.uploads[c.upload_count++] = GlRect{x0, y0, x1, y1, 1};
}

void up_add_transfer(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    x &= 1023;
    y &= 511;
    w = std::min(w, 1024);
    h = std::min(h, 512);
    const int xe = std::min(x + w, 1024) - 1, ye = std::min(y + h, 512) - 1;
    up_add(x, y, xe, ye);
    if (y + h > 512) up_add(x, 0, xe, y + h - 513);
    if (x + w > 1024) up_add(0, y, x + w - 1025, ye);
    if (x + w > 1024 && y + h > 512) up_add(0, 0, x + w - 1025, y + h - 513);
}

void flush_cpu_upload(void) {
    if (!gl_ready() || g_gl_coh.upload_count == 0 || g_glb.vram == nullptr) return;
    if (!s_perf.read) gl_uploads_perf_configure(env_switch_text("PSX_RUNTIME_PERF_DIAG"));
    const uint64_t start = s_perf.on ? now_ns() : 0;
    gl_flush_batches(kSiteUpload);
    hiw_flush_queue();
    const uint64_t transfer_start = s_perf.on ? now_ns() : 0;
    const uint64_t convert_before = s_perf.counters[3];
    GlRect rects[16];
    const int n = g_gl_coh.upload_count;
    std::copy(g_gl_coh.uploads, g_gl_coh.uploads + n, rects);
    g_gl_coh.upload_count = 0;

    glf.ActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < n; ++i) {
        const GlRect& r = rects[i];
        const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
        coh_push(1, r.x0, r.y0, r.x1, r.y1);
        gl_rows_rewritten(r.y0, r.y1);
        present_dirty_rect(r.x0, r.y0, r.x1, r.y1, 1);
        const uint64_t convert_start = s_perf.on ? now_ns() : 0;
        convert_rect(g_glb.vram, r, g_gl.staging);
        if (s_perf.on) {
            s_perf.counters[3] += now_ns() - convert_start;
            s_perf.counters[1] += 1;
            s_perf.counters[2] += static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
        }
        glf.BindTexture(GL_TEXTURE_2D, g_gl.native_tex);
        glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glf.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, g_gl.staging);
        glf.BindTexture(GL_TEXTURE_2D, g_gl.raw_tex);
        glf.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glf.PixelStorei(GL_UNPACK_ROW_LENGTH, 1024);
        glf.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                          g_glb.vram + r.y0 * 1024 + r.x0);
        glf.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }

    const int s = g_gl_scale.surface_scale;
    hr_begin(0);
    glcap_disable(GL_BLEND);
    glf.UseProgram(g_gl.copy_prog);
    glf.BindTexture(GL_TEXTURE_2D, g_gl.native_tex);
    glf.Uniform1i(g_gl_u.copy.src, 0);
    glf.Uniform1i(g_gl_u.copy.maskset, 0);
    glf.Uniform1f(g_gl_u.copy.src_div, static_cast<float>(s));
    glf.Uniform2f(g_gl_u.copy.src_off, 0.0f, 0.0f);
    glf.BindVertexArray(g_gl.copy_vao);
    glf.BindBuffer(GL_ARRAY_BUFFER, g_gl.copy_vbo);
    for (int i = 0; i < n; ++i) {
        const GlRect& r = rects[i];
        glf.Scissor(r.x0 * s, r.y0 * s, (r.x1 - r.x0 + 1) * s, (r.y1 - r.y0 + 1) * s);
        // The stencil takes each uploaded texel's own mask bit.
        copy_quad_two_pass(g_gl_u.copy.stp_pass, r.x0, r.y0, r.x1 + 1, r.y1 + 1, 0, 0);
    }
    glf.BindBuffer(GL_ARRAY_BUFFER, 0);
    hr_end();
    hiw_upload_rects(rects, n);
    if (s_perf.on) {
        const uint64_t end = now_ns(), converting = s_perf.counters[3] - convert_before;
        s_perf.counters[0] += 1;
        s_perf.counters[4] += end - transfer_start - std::min(end - transfer_start, converting);
        s_perf.counters[5] += end - start;
    }
}

void pack_flush(void) {
    GlRect& p = g_gl_coh.pack;
    if (!gl_ready() || !p.valid || fg_replay_running()) return;
    hiw_flush_queue();
    const GlRect r = p;
    p.valid = 0;
    coh_push(6, r.x0, r.y0, r.x1, r.y1);
    gl_rows_rewritten(r.y0, r.y1);
    if (g_gl_ctx.hd_texture_mode) {
        upload_raw_words(r);
        return;
    }
    gl_bind_fb_redirect(GL_FRAMEBUFFER, g_gl.raw_fbo);
    glf.Viewport(0, 0, 1024, 512);
    glf.Enable(GL_SCISSOR_TEST);
    glf.Scissor(r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1);
    glcap_disable(GL_BLEND);
    glcap_disable(GL_STENCIL_TEST);
    glf.UseProgram(g_gl.pack_prog);
    glf.ActiveTexture(GL_TEXTURE0);
    glf.BindTexture(GL_TEXTURE_2D, g_gl.hr_tex);
    glf.Uniform1i(g_gl_u.pack_hr, 0);
    glf.Uniform1i(g_gl_u.pack_scale, g_gl_scale.surface_scale);
    glf.BindVertexArray(g_gl.full_vao);
    glf.DrawArrays(GL_TRIANGLES, 0, 3);
    glf.Disable(GL_SCISSOR_TEST);
    glf.BindVertexArray(0);
    glf.UseProgram(0);
    gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
}

void depth24_mark_scanout_band(void) {
    if (rt_running() || !gpu_display_is_depth24()) return;
    GpuDisplayInfo info{};
    gpu_get_display_info(&info);
    const int x = static_cast<int>(info.x & 1023), y = static_cast<int>(info.y & 511);
    const int width = std::max(8, (static_cast<int>(info.width) * 3 + 1) / 2);
    const int height = std::max(1, static_cast<int>(info.height));
    const int x1 = x + width < 1024 ? x + width - 1 : 1023;
    const int y1 = y + height < 512 ? y + height - 1 : 511;
    rect_add(&g_gl_coh.depth24_band, x, y, x1, y1);
}

void gl_uploads_perf_configure(const char* diag) {
    s_perf = UploadPerf{};
    s_perf.read = 1;
    s_perf.on = (diag && diag[0] != '\0' && diag[0] != '0') ? 1 : 0;
}

void gl_uploads_pbo_configure(const char* pbo) {
    s_pbo.read = 1;
    s_pbo.on = (pbo && pbo[0] == '0') ? 0 : 1;
}

extern "C" {

uint64_t* gl_renderer_runtime_diag(uint64_t* out) {
    if (out != nullptr) std::copy(s_perf.counters, s_perf.counters + 6, out);
    return out;
}

void gl_renderer_flush_cpu_uploads(void) {
    gl_acquire("flush_cpu_uploads");
    if (!gl_ready()) return;
    gl_flush_batches(kSitePublicUpload);
    flush_cpu_upload();
}

void gl_renderer_sync_cpu(void) {
    gl_acquire("sync_cpu");
    ensure_cpu();
}

void gl_renderer_restage_vram_after_savestate(void) {
    gl_acquire("restage_vram_after_savestate");
    if (gl_ready() && g_glb.vram != nullptr) {
        g_gl_coh.upload_count = 0;
        g_gl_coh.depth24_band = GlRect{};
        g_gl_coh.depth24_mode = 0;
        up_add(0, 0, 1023, 511);
        flush_cpu_upload();
    }
    if (!rt_running() && gpu_display_is_depth24()) {
        g_gl_coh.depth24_mode = 1;
        depth24_mark_scanout_band();
    }
    if (g_gl_ctx.hd_texture_mode || gl_renderer_cpu_auth_dual()) gl_stale_clear();
    // VRAM was replaced wholesale: the replacement tracking is rebuilt from the recent uploads.
    if (g_gl_ctx.hd_texture_mode) gpu_hd_textures_restage();
}

void gl_renderer_set_hd_texture_mode(int on) {
    gl_acquire("set_hd_texture_mode");
    const int mode = on != 0;
    g_gl_ctx.hd_texture_switch_pending = 0;
    if (mode == g_gl_ctx.hd_texture_mode) return;
    if (!gl_ready()) {
        g_gl_ctx.hd_texture_mode = mode;
        gl_stale_clear();
        if (mode) gl_renderer_select_texture_bank(0);
        return;
    }
    gl_flush_batches(kSiteHdMode);
    flush_cpu_upload();
    hiw_flush_queue();
    if (mode) {
        ensure_cpu();
        g_gl_ctx.hd_texture_mode = 1;
        gl_stale_clear();
        gl_renderer_select_texture_bank(0);
    } else {
        gl_renderer_restage_vram_after_savestate();
        g_gl_ctx.hd_texture_mode = 0;
        gl_stale_clear();
    }
}

}  // extern "C"
