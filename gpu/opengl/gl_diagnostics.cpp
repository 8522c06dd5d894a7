// OpenGL renderer diagnostics: VRAM peeks and comparisons, the coherence summary, primitive counts,
// the per-present performance ring and the widescreen ablation switch.
#include "gpu/opengl/gl_diagnostics.h"

#include <algorithm>
#include <vector>

#include "gpu/hd_textures/movies/fmv_hd.h"
#include "gpu/opengl/gl_gpu_timers.h"
#include "gpu/opengl/gl_neighbours.h"
#include "platform/sdl/sdl3.h"
#include "runtime/clock/host_frame.h"

namespace {

constexpr uint32_t kSiteDiagRead = 0x0F01;

GlPerfRecord s_pf_ring[kPerfRing];
uint64_t s_pf_total = 0;
int32_t s_ws_ablate = 0;

// Every pending draw and upload made and packed into the raw mirror.
void settle() {
    gl_flush_batches(kSiteDiagRead);
    hiw_flush_queue();
    flush_cpu_upload();
    pack_flush();
}

// Packs the area of the scaled surface into the raw mirror after every pending draw and upload, so
// that the raw mirror holds what textured drawing would sample there.
void pack_area(int x0, int y0, int x1, int y1) {
    settle();
    rect_add(&g_gl_coh.pack, x0, y0, x1, y1);
    pack_flush();
}

void read_raw(int x, int y, int w, int h, uint16_t* dst) {
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.raw_fbo);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 2);
    glf.PixelStorei(GL_PACK_ROW_LENGTH, w);
    glf.ReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, dst);
    glf.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
}

}  // namespace

void gl_perf_ring_push(const GlPerfRecord& record) {
    s_pf_ring[s_pf_total & (kPerfRing - 1)] = record;
    ++s_pf_total;
}

void gl_diagnostics_reset(void) {
    s_pf_total = 0;
    s_ws_ablate = 0;
}

extern "C" {

int gl_renderer_fbo_peek(int x, int y, int w, int h, uint16_t* dst) {
    gl_acquire("fbo_peek");
    if (!gl_ready() || dst == nullptr) return 0;
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 1024 || y + h > 512) return 0;
    pack_area(x, y, x + w - 1, y + h - 1);
    coh_push(10, x, y, x + w - 1, y + h - 1);
    read_raw(x, y, w, h, dst);
    return 1;
}

int gl_renderer_vram_settle(void) {
    gl_acquire("vram_settle");
    if (!gl_ready()) return 0;
    settle();
    return 1;
}

uint32_t gl_renderer_vram_diff(uint32_t* count, int32_t box[4], int32_t samples[8][2], uint16_t values[8][2]) {
    gl_acquire("vram_diff");
    if (!gl_ready() || g_glb.vram == nullptr) return 0;
    std::vector<uint16_t> gpu;
    gpu.resize(1024 * 512);
    pack_area(0, 0, 1023, 511);
    coh_push(11, 0, 0, 1023, 511);
    read_raw(0, 0, 1024, 512, gpu.data());
    uint32_t differing = 0, taken = 0;
    int32_t lo_x = 1024, lo_y = 512, hi_x = -1, hi_y = -1;
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 1024; ++x) {
            const uint16_t g = gpu[y * 1024 + x];
            const uint16_t c = g_glb.vram[y * 1024 + x];
            if (g == c) continue;
            ++differing;
            lo_x = std::min(lo_x, x);
            lo_y = std::min(lo_y, y);
            hi_x = std::max(hi_x, x);
            hi_y = std::max(hi_y, y);
            if (differing % 977 == 1 && taken < 8) {
                if (samples) {
                    samples[taken][0] = x;
                    samples[taken][1] = y;
                }
                if (values) {
                    values[taken][0] = g;
                    values[taken][1] = c;
                }
                ++taken;
            }
        }
    }
    if (count) *count = differing;
    if (box) {
        box[0] = lo_x;
        box[1] = lo_y;
        box[2] = hi_x;
        box[3] = hi_y;
    }
    return taken + 1;
}

void gl_renderer_diag(uint32_t* cpu_stale, int32_t uploads[5], int32_t pack[5]) {
    gl_acquire("diag");
    if (cpu_stale) *cpu_stale = static_cast<uint32_t>(g_gl_coh.cpu_stale);
    if (uploads) {
        const int n = g_gl_coh.upload_count;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (int i = 0; i < n; ++i) {
            const GlRect& r = g_gl_coh.uploads[i];
            x0 = i == 0 ? r.x0 : std::min(x0, r.x0);
            y0 = i == 0 ? r.y0 : std::min(y0, r.y0);
            x1 = i == 0 ? r.x1 : std::max(x1, r.x1);
            y1 = i == 0 ? r.y1 : std::max(y1, r.y1);
        }
        uploads[0] = n;
        uploads[1] = x0;
        uploads[2] = y0;
        uploads[3] = x1;
        uploads[4] = y1;
    }
    if (pack) {
        const GlRect& p = g_gl_coh.pack;
        pack[0] = p.valid;
        pack[1] = p.x0;
        pack[2] = p.y0;
        pack[3] = p.x1;
        pack[4] = p.y1;
    }
}

uint64_t gl_renderer_perf_prim_split(double* textured_share) {
    gl_acquire("perf_prim_split");
    const uint64_t prims = g_gl_coh.prims_marked;
    if (textured_share)
        *textured_share = prims == 0 ? 0.0 : static_cast<double>(g_gl_coh.textured_tris) / static_cast<double>(prims);
    return prims;
}

void gl_renderer_scene_prim_counts(uint64_t* prims, uint64_t* textured_tris) {
    gl_acquire("scene_prim_counts");
    if (prims) *prims = g_gl_coh.prims_marked;
    if (textured_tris) *textured_tris = g_gl_coh.textured_tris;
}

int gl_renderer_perf_aggregate(int kind, double out[18]) {
    gl_acquire("perf_aggregate");
    std::fill_n(out, 18, 0.0);
    if (!g_gl_timers.on) return 0;
    const uint64_t available = std::min<uint64_t>(s_pf_total, kPerfRing);
    double sum[18] = {};
    int n = 0;
    for (uint64_t i = 0; i < available; ++i) {
        const GlPerfRecord& r = s_pf_ring[(s_pf_total - 1 - i) & (kPerfRing - 1)];
        if (kind >= 0 && static_cast<int32_t>(r.kind & 0xFFFFFFFF) != kind) continue;
        ++n;
        sum[1] += r.interval_ms;
        out[2] = std::max(out[2], r.interval_ms);
        sum[3] += std::max(r.interval_ms - r.cpu_ms, 0.0);
        sum[4] += r.cpu_ms;
        sum[5] += r.gpu_frame_ms;
        out[6] = std::max(out[6], r.gpu_frame_ms);
        sum[7] += r.gpu_present_ms;
        out[8] = std::max(out[8], r.gpu_present_ms);
        sum[9] += static_cast<double>(r.prims);
        sum[10] += r.wide_gpu_ms;
        out[11] = std::max(out[11], r.wide_gpu_ms);
        sum[12] += static_cast<double>(r.wide_draws);
        sum[13] += r.flush_ms;
        sum[14] += r.wide_ms;
        sum[15] += static_cast<double>(r.flushes);
        sum[16] += static_cast<double>(r.wide_selections);
        sum[17] += static_cast<double>(r.wide_allocations);
    }
    if (n == 0) {
        std::fill_n(out, 18, 0.0);
        return 0;
    }
    out[0] = n;
    for (int i : {1, 3, 4, 5, 7, 9, 10, 12, 13, 14, 15, 16, 17}) out[i] = sum[i] / n;
    return n;
}

int gl_renderer_perf_latest_gpu(double* frame_ms, double* present_ms, int32_t* age) {
    gl_acquire("perf_latest_gpu");
    if (!g_gl_timers.on || s_pf_total == 0) return 0;
    const GlPerfRecord& r = s_pf_ring[(s_pf_total - 1) & (kPerfRing - 1)];
    if (frame_ms) *frame_ms = r.gpu_frame_ms;
    if (present_ms) *present_ms = r.gpu_present_ms;
    if (age) {
        const uint64_t now = psx_host_frame_count();
        const uint64_t frames = now > r.frame ? now - r.frame : 0;
        // The age is an i32 that carries values up to 2^32 - 1: the caller reads it as unsigned.
        *age = static_cast<int32_t>(static_cast<uint32_t>(std::min<uint64_t>(frames, 0xFFFFFFFFull)));
    }
    return 1;
}

void gl_renderer_set_ws_ablate(int32_t mode) {
    gl_acquire("set_ws_ablate");
    s_ws_ablate = (mode >= 0 && mode <= 3) ? mode : 0;
}
int32_t gl_renderer_get_ws_ablate(void) { return s_ws_ablate; }

uint64_t gl_renderer_perf_ticks(void) { return SDL_GetPerformanceCounter(); }
uint64_t gl_renderer_perf_frequency(void) { return SDL_GetPerformanceFrequency(); }

int32_t gl_renderer_fmv_hd_debug_json(char* buffer, int32_t size) {
    gl_acquire("fmv_hd_debug_json");
    return gpu_fmv_hd_debug_json(buffer, size);
}

}  // extern "C"
