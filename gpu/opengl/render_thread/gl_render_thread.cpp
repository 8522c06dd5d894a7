// The OpenGL render thread: eligibility, start and stop, the acquire prologue, the frame boundary,
// the context hand-over, the command executor and the status report.
#include "gpu/opengl/gl_backend_entries.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"

#include "platform/sdl/sdl3.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/resolution/gl_dynres.h"
#include "gpu/opengl/gl_functions.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/interpolation/gl_interpolation.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/presenting/gl_present_thread.h"
#include "gpu/opengl/render_thread/gl_rt_backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/textured/gl_textured_projected.h"
#include "gpu/opengl/framegen/fg_capture.h"
#include "gpu/opengl/framegen/fg_gen_timing.h"
#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/software/sw_backend.h"
#include "gpu/widescreen/backgrounds/ws_background.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/views/ws_netplay_viewport.h"
#include "gpu/widescreen/views/ws_openxr.h"

namespace {

constexpr size_t kVramWords = 1024 * 512;
constexpr size_t kVramBytes = kVramWords * sizeof(uint16_t);
constexpr uint64_t kRingBytes = 32ull << 20;

struct RenderThreadState {
    int active = 0;
    uint16_t* emulation_vram = nullptr;
    uint16_t* render_vram = nullptr;
    // Render-side copies of the widescreen backdrop state and the current record's tag.
    int backdrop_flat = 0, backdrop_viewport = 0, backdrop_full = 0;
    int tag_valid = 0, tag_tagged = 0, tag_phase = 0;
};

RenderThreadState s_rt;
// Frame generation's guest-late detector (emulation thread) and the flag it raises for the render
// thread.
FgPacer s_pacer{};
std::atomic<int> s_guest_late{0};

int32_t word(const void* payload, int index) {
    int32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(payload) + 4 * index, 4);
    return v;
}

float fword(const void* payload, int index) {
    float v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(payload) + 4 * index, 4);
    return v;
}

uint16_t hword(const void* payload, int index) { return static_cast<uint16_t>(word(payload, index)); }

// The render side's copy holds every CPU-side write the render thread made (uploads, pixel writes):
// it goes back to the emulation side on every acquire, so a later read or release sees them.
void take_emulation_side() {
    if (s_rt.render_vram && s_rt.emulation_vram)
        std::memcpy(s_rt.emulation_vram, s_rt.render_vram, kVramBytes);
    rth_bind_vram(s_rt.emulation_vram);
    gl_rows_rewritten(0, 511);
}

void execute(uint16_t op, const void* p, uint32_t length) {
    switch (op) {
    case kOpSetSemiTransparency: glb_set_semi_transparency(word(p, 0), word(p, 1)); break;
    case kOpSetMaskBits: glb_set_mask_bits(word(p, 0), word(p, 1)); break;
    case kOpSetTextureWindow: glb_set_texture_window(static_cast<uint32_t>(word(p, 0))); break;
    case kOpSetColorModulation: glb_set_color_modulation(word(p, 0), word(p, 1), word(p, 2), word(p, 3)); break;
    case kOpSetPreciseTriangle:
        glb_set_precise_triangle(word(p, 0), word(p, 1), word(p, 2), word(p, 3), word(p, 4), word(p, 5),
                                    word(p, 6));
        break;
    case kOpSetPerspectiveTriangle:
        glb_set_perspective_triangle(word(p, 0), fword(p, 1), fword(p, 2), fword(p, 3));
        break;
    case kOpFillRect: glb_fill_rect(word(p, 0), word(p, 1), word(p, 2), word(p, 3), hword(p, 4)); break;
    case kOpCopyRect: glb_copy_rect(word(p, 0), word(p, 1), word(p, 2), word(p, 3), word(p, 4), word(p, 5)); break;
    case kOpDrawFlatTriangle:
        glb_draw_flat_triangle(word(p, 0), word(p, 1), word(p, 2), word(p, 3), word(p, 4), word(p, 5), hword(p, 6));
        break;
    case kOpDrawGouraudTriangle:
        glb_draw_gouraud_triangle(word(p, 0), word(p, 1), uint32_t(word(p, 2)), word(p, 3), word(p, 4),
                                  uint32_t(word(p, 5)), word(p, 6), word(p, 7), uint32_t(word(p, 8)));
        break;
    case kOpDrawTexturedTriangle:
        glb_draw_textured_triangle(word(p, 0), word(p, 1), word(p, 2), word(p, 3), word(p, 4), word(p, 5), word(p, 6),
                                   word(p, 7), word(p, 8), word(p, 9), word(p, 10), word(p, 11), hword(p, 12),
                                   hword(p, 13), hword(p, 14));
        break;
    case kOpDrawShadedTexturedTriangle:
        glb_draw_shaded_textured_triangle(word(p, 0), word(p, 1), word(p, 2), word(p, 3), uint32_t(word(p, 4)),
                                          word(p, 5), word(p, 6), word(p, 7), word(p, 8), uint32_t(word(p, 9)),
                                          word(p, 10), word(p, 11), word(p, 12), word(p, 13), uint32_t(word(p, 14)),
                                          hword(p, 15), hword(p, 16), hword(p, 17), word(p, 18));
        break;
    case kOpDrawFlatRect: glb_draw_flat_rect(word(p, 0), word(p, 1), word(p, 2), word(p, 3), hword(p, 4)); break;
    case kOpDrawTexturedRect:
        glb_draw_textured_rect(word(p, 0), word(p, 1), word(p, 2), word(p, 3), word(p, 4), word(p, 5), word(p, 6),
                               word(p, 7), hword(p, 8));
        break;
    case kOpDrawTexturedRectScaled:
        glb_draw_textured_rect_scaled(word(p, 0), word(p, 1), word(p, 2), word(p, 3), word(p, 4), word(p, 5),
                                      word(p, 6), word(p, 7), hword(p, 8), hword(p, 9), hword(p, 10));
        break;
    case kOpDrawLine: glb_draw_line(word(p, 0), word(p, 1), word(p, 2), word(p, 3), hword(p, 4)); break;
    case kOpDrawShadedLine:
        glb_draw_shaded_line(word(p, 0), word(p, 1), hword(p, 2), word(p, 3), word(p, 4), hword(p, 5));
        break;
    case kOpVramWrite: glb_vram_write(word(p, 0), word(p, 1), hword(p, 2)); break;
    case kOpVramTransferIn: {
        const int w = word(p, 2), h = word(p, 3);
        if (w >= 1 && h >= 1 && length >= 16 + 2ull * uint64_t(w) * uint64_t(h))
            glb_vram_transfer_in(word(p, 0), word(p, 1), w, h,
                                 reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(p) + 16));
        break;
    }
    case kOpSetDrawArea: glb_set_draw_area(word(p, 0), word(p, 1), word(p, 2), word(p, 3)); break;
    case kOpSetDrawOffset: glb_set_draw_offset(word(p, 0), word(p, 1)); break;
    case kOpWideConfigure: glb_wide_configure(word(p, 0), word(p, 1)); break;
    case kOpWideSetView: glb_wide_set_view(word(p, 0), word(p, 1), word(p, 2), word(p, 3)); break;
    case kOpWideSetTarget: glb_wide_set_target(word(p, 0)); break;
    case kOpWideDisableTarget: glb_wide_disable_target(); break;
    case kOpWideClear: glb_wide_clear(word(p, 0), word(p, 1), word(p, 2), hword(p, 3)); break;
    case kOpWideClearMargins:
        glb_wide_clear_margins(word(p, 0), word(p, 1), word(p, 2), hword(p, 3), word(p, 4));
        break;
    case kOpProjected: {
        double vertices[3 * kProjectedValues];
        std::memcpy(vertices, p, sizeof vertices);
        const void* words = static_cast<const uint8_t*>(p) + sizeof vertices;
        gl_renderer_draw_projected_triangle(vertices, word(words, 0), word(words, 1), word(words, 2), word(words, 3),
                                            word(words, 4), word(words, 5));
        break;
    }
    case kOpWideTriangleRecovery:
        gl_renderer_note_wide_triangle_recovery(word(p, 0));
        break;
    case kOpInterpolationSuspended: gl_renderer_set_interpolation_suspended(word(p, 0)); break;
    case kOpBackdropMode: rth_set_backdrop_mode(int(word(p, 0)), int(word(p, 1)), int(word(p, 2))); break;
    case kOpFboPeek: rth_fbo_peek_exec(p); break;
    case kOpScaleStep:
        dyn_apply_step(word(p, 0), word(p, 1), word(p, 2), word(p, 3), word(p, 4), word(p, 5));
        break;
    case kOpSetDepthTriangle: glb_set_depth_triangle(word(p, 0), fword(p, 1), fword(p, 2), fword(p, 3)); break;
    case kOpHdTextureNote:
        rtb_direct_hd_note(word(p, 0), word(p, 1), word(p, 2), word(p, 3), word(p, 4), word(p, 5), word(p, 6));
        break;
    case kOpSetDither: g_glb.dither = word(p, 0) != 0; break;
    case kOpWideFeedbackRect:
        glb_wide_feedback_rect(word(p, 0), word(p, 1), word(p, 2), word(p, 3), word(p, 4), word(p, 5), word(p, 6),
                               word(p, 7), word(p, 8), word(p, 9), word(p, 10), word(p, 11));
        break;
    case kOpVramCopyBack:
        if (g_glb.vram && s_rt.emulation_vram && g_glb.vram != s_rt.emulation_vram)
            std::memcpy(s_rt.emulation_vram, g_glb.vram, kVramBytes);
        break;
    case kOpSetSkipField: glb_set_skip_field(word(p, 0)); break;
    case kOpPresentVram:
    case kOpPresentWide: rth_present_step(op, p); break;
    case kOpFrameGenMarker: rth_measure_close(); break;
    default: break;  // 35, the frame-generation source and unknown ops
    }
}

// With frame generation on and a known guest rate, a guest frame that ends late raises the flag; off
// (and at every start of the render thread), the flag is lowered and the pacer starts again at the
// next frame with generation on.
void note_guest_pace() {
    if (!gl_renderer_frame_generation()) {
        s_pacer = FgPacer{};
        s_guest_late.store(0);
        return;
    }
    const double rate = fg_guest_hz();
    if (rate > 1.0 && fg_pace_note(&s_pacer, double(rt_now_ns()) * 1e-9, 1.0 / rate, 2.0 / rate))
        s_guest_late.store(1);
}

}  // namespace

int rth_guest_late_take(void) { return s_guest_late.exchange(0); }

void rth_execute(uint16_t op, uint16_t sub, const void* payload, uint32_t length) {
    s_rt.tag_valid = sub & 1;
    s_rt.tag_tagged = (sub >> 1) & 1;
    s_rt.tag_phase = (sub >> 2) & 3;
    execute(op, payload, length);
    s_rt.tag_valid = 0;
}

uint16_t* rth_emulation_vram(void) { return s_rt.emulation_vram; }
void rth_set_emulation_vram(uint16_t* vram) { s_rt.emulation_vram = vram; }
uint16_t* rth_render_vram(void) { return s_rt.render_vram; }

void rth_bind_vram(uint16_t* vram) {
    g_glb.vram = vram;
    sw_renderer_rebind_vram(vram);
    gpu_hd_textures_bind_vram(vram);
}

void rth_backdrop_mode(int* flat, int* viewport, int* full) {
    if (rt_on_render_thread()) {
        *flat = s_rt.backdrop_flat;
        *viewport = s_rt.backdrop_viewport;
        *full = s_rt.backdrop_full;
        return;
    }
    *flat = gpu_ws_nw_flat_backdrop_enabled() ? 1 : 0;
    *viewport = gpu_ws_netplay_local_viewport_width();
    *full = gpu_ws_background_requires_full_composite() ? 1 : 0;
}

void rth_set_backdrop_mode(int flat, int viewport, int full) {
    s_rt.backdrop_flat = flat;
    s_rt.backdrop_viewport = viewport;
    s_rt.backdrop_full = full;
}

int rth_backdrop_answers(int* tagged, int* backdrop) {
    *tagged = s_rt.tag_tagged;
    *backdrop = s_rt.tag_phase;
    return s_rt.tag_valid;
}

int rth_eligible(void) {
    if (!gl_ready() || g_glb.vram == nullptr) return 0;
    if (g_gl_coh.depth24_mode || gl_renderer_cpu_auth_dual()) return 0;
    if (g_gl_ctx.hd_texture_mode && rtb_upload_window_open()) return 0;
    if (gpu_display_is_depth24() || gl_interpolation_settings().enabled) return 0;
    if (render_pass_open() || gpu_netplay_active() || psx_openxr_session_active()) return 0;
    return gr_backend() == GR_BACKEND_OPENGL ? 1 : 0;
}

void gl_acquire(const char* reason) { gl_rth_acquire(reason); }

extern "C" {

int gl_renderer_render_thread_active(void) { return s_rt.active; }

const GpuBackend* gl_backend_get(void) { return s_rt.active ? &GL_RT_BACKEND : &GL_BACKEND; }

void gl_rth_acquire(const char* reason) {
    if (!rt_running() || rt_on_render_thread() || rt_held()) return;
    rt_acquire(reason);
    take_emulation_side();
}

void gl_renderer_render_thread_sync(const char* reason) { gl_rth_acquire(reason); }

int gl_renderer_render_thread_start(int max_frames) {
    if (s_rt.active && rt_running()) return 1;
    if (!rth_eligible()) return 0;
    auto* copy = static_cast<uint16_t*>(std::malloc(kVramBytes));
    if (copy == nullptr) return 0;
    SDL_SetHint("SDL_MAC_OPENGL_ASYNC_DISPATCH", "1");
    gl_flush_batches(0);
    flush_cpu_upload();
    s_rt.emulation_vram = g_glb.vram;
    s_rt.render_vram = copy;
    std::memcpy(copy, s_rt.emulation_vram, kVramBytes);
    rtb_seed_mirrors(1);
    rth_bind_vram(copy);
    s_rt.active = 1;
    RenderThreadConfig config{};
    config.ring_bytes = kRingBytes;
    config.max_frames = std::clamp(max_frames, 1, 8);
    config.exec = gl_rth_exec;
    config.ctx = gl_rth_ctx;
    config.user = nullptr;
    config.tick = fg_tick;
    s_pacer = FgPacer{};
    s_guest_late.store(0);
    rth_measure_reset();
    fg_capture_reset();
    rth_present_begin();
    pt_begin();
    if (rt_start(&config)) {
        gr_refresh_backend();
        return 1;
    }
    pt_end();
    s_rt.active = 0;
    rth_bind_vram(s_rt.emulation_vram);
    std::free(copy);
    s_rt.render_vram = nullptr;
    return 0;
}

void gl_renderer_render_thread_stop(void) {
    if (!rt_running()) return;
    const int held = rt_held();
    rt_stop();
    pt_end();
    if (!held && s_rt.emulation_vram)
        std::memcpy(s_rt.emulation_vram, s_rt.render_vram, kVramBytes);
    s_rt.active = 0;
    rth_bind_vram(s_rt.emulation_vram);
    // Nothing the render thread rewrote was marked: every row counts as rewritten.
    gl_rows_rewritten(0, 511);
    std::free(s_rt.render_vram);
    s_rt.render_vram = nullptr;
    rth_measure_free();
    fg_gen_timing_free();
    fg_capture_free();
    gr_refresh_backend();
}

void gl_renderer_render_thread_frame_boundary(void) {
    fg_method_fallback_apply();
    if (!rt_running()) return;
    note_guest_pace();
    const int eligible = rth_eligible();
    if (rt_held() && eligible) {
        std::memcpy(s_rt.render_vram, s_rt.emulation_vram, kVramBytes);
        rth_bind_vram(s_rt.render_vram);
        rtb_seed_mirrors(0);
        rt_release();
    } else if (!rt_held() && !eligible) {
        gl_rth_acquire("ineligible");
    }
    if (!rt_held() && rth_measure_wanted()) {
        if (void* marker = rt_cmd_begin(kOpFrameGenMarker, 0, 4)) {
            std::memset(marker, 0, 4);
            rt_cmd_commit();
        }
    }
    rt_frame_end();
}

void gl_rth_ctx(void*, int32_t flag) {
    auto* window = static_cast<SDL_Window*>(g_gl_ctx.window);
    if (flag) {
        SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(g_gl_ctx.context));
        return;
    }
    const int render_thread = rt_on_render_thread();
    if (render_thread && gl_renderer_frame_generation()) fg_capture_handover();
    if (glf.Flush) glf.Flush();
    SDL_GL_MakeCurrent(window, nullptr);
    if (render_thread) rth_measure_abandon();
}

void gl_rth_exec(void*, const RenderCommandHeader* header, const void* payload) {
    if (header->op != kOpFrameGenMarker) {
        if (rth_measure_wanted()) rth_measure_open();
        if (gl_renderer_frame_generation()) fg_capture_record(header->op, header->sub, payload, header->length);
    }
    rth_execute(header->op, header->sub, payload, header->length);
}

uint64_t gl_renderer_wide_triangle_recovery_count(void) {
    gl_rth_acquire("wide_triangle_recovery_count");
    return gl_wide_recovered_triangles();
}

int gl_renderer_vendor_is_nvidia(void) { return g_gl_ctx.nvidia; }

int gl_renderer_render_thread_json(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    RenderThreadStats st{};
    rt_get_stats(&st);
    const double ms = 1e-6;
    int n = std::snprintf(
        buffer, size_t(size),
        "\"active\":%d,\"held\":%d,\"max_frames\":%d,\"records\":%llu,\"bytes\":%llu,\"frames_produced\":%llu,"
        "\"frames_consumed\":%llu,\"presents\":%llu,\"presents_stale\":%llu,\"acquires\":%llu,\"releases\":%llu,"
        "\"oversize\":%llu,\"backpressure_waits\":%llu,\"backpressure_ms\":%.3f,\"ring_full_waits\":%llu,"
        "\"ring_full_ms\":%.3f,\"acquire_ms\":%.3f,\"render_busy_ms\":%.3f,\"render_idle_ms\":%.3f,"
        "\"ring_high_water\":%llu,\"recent_acquires\":[",
        s_rt.active, st.held, st.max_frames, (unsigned long long)st.records, (unsigned long long)st.bytes,
        (unsigned long long)st.frames_produced, (unsigned long long)st.frames_consumed,
        (unsigned long long)rth_presents_recorded(), (unsigned long long)rth_presents_stale(),
        (unsigned long long)st.acquires, (unsigned long long)st.releases, (unsigned long long)st.oversize,
        (unsigned long long)st.backpressure_waits, double(st.backpressure_ns) * ms,
        (unsigned long long)st.ring_full_waits, double(st.ring_full_ns) * ms, double(st.acquire_ns) * ms,
        double(st.render_busy_ns) * ms, double(st.render_idle_ns) * ms, (unsigned long long)st.ring_high_water);
    RenderAcquireEvent events[16];
    const int count = rt_acquire_events(events, 16);
    for (int i = 0; i < count && n >= 0 && n < size; ++i) {
        n += std::snprintf(buffer + n, size_t(size - n), "%s{\"frame\":%llu,\"wait_us\":%.1f,\"reason\":\"%s\"}",
                           i == 0 ? "" : ",", (unsigned long long)events[i].frame, double(events[i].wait_ns) / 1000.0,
                           events[i].reason ? events[i].reason : "?");
    }
    if (n >= 0 && n < size) n += std::snprintf(buffer + n, size_t(size - n), "],");
    if (n >= 0 && n < size) n += gl_renderer_present_thread_json(buffer + n, size - n);
    return n;
}

}  // extern "C"
