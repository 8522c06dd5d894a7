// GL_RT_BACKEND: while the render thread runs, each slot writes a ring record, answers from mirrors
// kept on the emulation thread, or takes the context and runs the direct operation. Otherwise every
// slot is the direct operation.
#include "gpu/opengl/gl_backend_entries.h"
#include "gpu/opengl/render_thread/gl_rt_backend.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "gpu/display.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/textured/gl_textured.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/software/sw_backend.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/backgrounds/ws_background.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/views/ws_netplay_viewport.h"
#include "gpu/widescreen/ws_services.h"

namespace {

struct RecorderMirrors {
    int scale = 1;
    int wide_width = 0, wide_margin = 0;
    int target_active = 0;
    int slots[kWideSlots] = {-1, -1, -1, -1};
    int area[4] = {0, 0, 1023, 511};
    int backdrop[3] = {-1, -1, -1};
    int upload_open = 0;
};

RecorderMirrors s_m;

int32_t bits(float f) {
    int32_t v = 0;
    std::memcpy(&v, &f, 4);
    return v;
}

int rec(uint16_t op, std::initializer_list<int32_t> words, uint16_t sub = 0) {
    return rth_rec_ints(op, sub, static_cast<int>(words.size()), words.begin());
}

int draw_tag(void) { return rth_backdrop_tag(); }

int slot_of(int target) {
    for (int i = 0; i < kWideSlots; ++i)
        if (s_m.slots[i] == target) return i;
    return -1;
}

// Steps 3 and 4 of the target prediction: 1 when a free slot took the target.
int claim_slot(int target) {
    const int s = std::max(s_m.scale, g_gl_scale.dynres_ceiling);
    const int limit = g_gl_scale.gpu_dim_limit;
    if (limit >= 1 && (s_m.wide_width * s > limit || 512 * s > limit)) return 0;
    for (int i = 0; i < kWideSlots; ++i) {
        if (s_m.slots[i] == -1) {
            s_m.slots[i] = target;
            return 1;
        }
    }
    return 0;
}

void slot_claim_for_clear(int target) {
    if (!gl_ready() || gl_renderer_get_ws_ablate() == 1 || s_m.wide_width <= 0 || slot_of(target) >= 0) return;
    claim_slot(target);
}

void rtb_init(uint16_t* vram) {
    if (!rt_on_render_thread()) gl_rth_acquire("init");
    rth_set_emulation_vram(vram);
    s_m.upload_open = 0;
    glb_init(vram);
    if (g_gl_ctx.hd_texture_switch_pending) gl_renderer_set_hd_texture_mode(1);
    if (rt_running() && !rt_held() && rth_render_vram()) rth_bind_vram(rth_render_vram());
}

void rtb_set_scale(int n) {
    gl_rth_acquire("set_scale");
    glb_set_scale(n);
}

int rtb_scale(void) { return rth_record_mode() ? s_m.scale : glb_scale(); }

void rtb_set_texture_filter(int m) {
    gl_rth_acquire("texture_filter");
    glb_set_texture_filter(m);
}

int rtb_texture_filter(void) { return g_glb.texture_filter; }

void rtb_set_semi_transparency(int enabled, int mode) {
    if (rth_record_mode()) rec(kOpSetSemiTransparency, {enabled, mode});
    else glb_set_semi_transparency(enabled, mode);
}

void rtb_set_mask_bits(int set_mask, int check_mask) {
    if (rth_record_mode()) rec(kOpSetMaskBits, {set_mask, check_mask});
    else glb_set_mask_bits(set_mask, check_mask);
}

void rtb_set_texture_window(uint32_t word) {
    if (rth_record_mode()) rec(kOpSetTextureWindow, {int32_t(word)});
    else glb_set_texture_window(word);
}

void rtb_set_color_modulation(int r, int g, int b, int raw) {
    if (rth_record_mode()) rec(kOpSetColorModulation, {r, g, b, raw});
    else glb_set_color_modulation(r, g, b, raw);
}

void rtb_set_precise_triangle(int enable, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (rth_record_mode()) rec(kOpSetPreciseTriangle, {enable, x0, y0, x1, y1, x2, y2});
    else glb_set_precise_triangle(enable, x0, y0, x1, y1, x2, y2);
}

void rtb_set_perspective_triangle(int enable, float w0, float w1, float w2) {
    if (rth_record_mode()) rec(kOpSetPerspectiveTriangle, {enable, bits(w0), bits(w1), bits(w2)});
    else glb_set_perspective_triangle(enable, w0, w1, w2);
}

void rtb_set_dither(int on) {
    if (rth_record_mode()) rec(kOpSetDither, {on != 0 ? 1 : 0});
    else glb_set_dither(on);
}

void rtb_set_skip_field(int parity) {
    if (rth_record_mode()) rec(kOpSetSkipField, {parity});
    else glb_set_skip_field(parity);
}

void rtb_fill_rect(int x, int y, int w, int h, uint16_t c) {
    if (rth_record_mode()) rec(kOpFillRect, {x, y, w, h, c});
    else glb_fill_rect(x, y, w, h, c);
}

void rtb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (rth_record_mode()) rec(kOpCopyRect, {sx, sy, dx, dy, w, h});
    else glb_copy_rect(sx, sy, dx, dy, w, h);
}

void rtb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
    if (rth_record_mode()) rec(kOpDrawFlatTriangle, {x0, y0, x1, y1, x2, y2, c}, uint16_t(draw_tag()));
    else glb_draw_flat_triangle(x0, y0, x1, y1, x2, y2, c);
}

void rtb_draw_gouraud_triangle(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2, int y2, uint32_t c2) {
    if (rth_record_mode())
        rec(kOpDrawGouraudTriangle, {x0, y0, int32_t(c0), x1, y1, int32_t(c1), x2, y2, int32_t(c2)},
            uint16_t(draw_tag()));
    else glb_draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
}

void rtb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                                int v2, uint16_t cx, uint16_t cy, uint16_t page) {
    if (rth_record_mode())
        rec(kOpDrawTexturedTriangle, {x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, page},
            uint16_t(draw_tag()));
    else glb_draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, page);
}

void rtb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t cx,
                                       uint16_t cy, uint16_t page, int raw) {
    if (rth_record_mode())
        rec(kOpDrawShadedTexturedTriangle,
            {x0, y0, u0, v0, int32_t(c0), x1, y1, u1, v1, int32_t(c1), x2, y2, u2, v2, int32_t(c2), cx, cy, page, raw},
            uint16_t(draw_tag()));
    else
        glb_draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, cx, cy, page,
                                          raw);
}

void rtb_draw_flat_rect(int x, int y, int w, int h, uint16_t c) {
    if (rth_record_mode()) rec(kOpDrawFlatRect, {x, y, w, h, c}, uint16_t(draw_tag()));
    else glb_draw_flat_rect(x, y, w, h, c);
}

void rtb_draw_textured_rect(int x, int y, int w, int h, int u, int v, int cx, int cy, uint16_t page) {
    if (rth_record_mode()) rec(kOpDrawTexturedRect, {x, y, w, h, u, v, cx, cy, page}, uint16_t(draw_tag()));
    else glb_draw_textured_rect(x, y, w, h, u, v, cx, cy, page);
}

void rtb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t cx,
                                   uint16_t cy, uint16_t page) {
    if (rth_record_mode())
        rec(kOpDrawTexturedRectScaled, {x, y, w, h, u0, v0, u1, v1, cx, cy, page}, uint16_t(draw_tag()));
    else glb_draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, cx, cy, page);
}

void rtb_draw_line(int x0, int y0, int x1, int y1, uint16_t c) {
    if (rth_record_mode()) rec(kOpDrawLine, {x0, y0, x1, y1, c}, uint16_t(draw_tag()));
    else glb_draw_line(x0, y0, x1, y1, c);
}

void rtb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    if (rth_record_mode()) rec(kOpDrawShadedLine, {x0, y0, c0, x1, y1, c1}, uint16_t(draw_tag()));
    else glb_draw_shaded_line(x0, y0, c0, x1, y1, c1);
}

int rtb_render_display(uint32_t* dst, int stride, int x, int y, int w, int h) {
    gl_rth_acquire("render_display");
    return glb_render_display(dst, stride, x, y, w, h);
}

int rtb_render_display_hires(uint32_t* dst, int stride, int x, int y, int w, int h) {
    gl_rth_acquire("render_display_hires");
    return glb_render_display_hires(dst, stride, x, y, w, h);
}

void rtb_vram_write(int x, int y, uint16_t pixel) {
    if (rth_record_mode()) rec(kOpVramWrite, {x, y, pixel});
    else glb_vram_write(x, y, pixel);
}

uint16_t rtb_vram_read(int x, int y) {
    gl_rth_acquire("vram_read");
    return glb_vram_read(x, y);
}

void rtb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
    if (rth_record_mode()) {
        const uint64_t pixels = (w >= 1 && h >= 1 && src != nullptr) ? uint64_t(w) * uint64_t(h) : 0;
        const uint64_t length = 16 + 2 * pixels;
        void* payload = length <= 0xFFFFFFFFull ? rt_cmd_begin(kOpVramTransferIn, 0, uint32_t(length)) : nullptr;
        if (payload != nullptr) {
            const int32_t head[4] = {x, y, w, h};
            std::memcpy(payload, head, sizeof head);
            if (pixels) std::memcpy(static_cast<uint8_t*>(payload) + 16, src, 2 * pixels);
            rt_cmd_commit();
            return;
        }
        gl_rth_acquire("oversize_upload");
    }
    glb_vram_transfer_in(x, y, w, h, src);
}

// In replacement-texture mode the render thread copies its VRAM back and the read comes from that
// copy without taking the context.
void read_out_after_copy_back(int x, int y, int w, int h, uint16_t* dst) {
    rec(kOpVramCopyBack, {0});
    rt_drain();
    const uint16_t* vram = rth_emulation_vram();
    if (w <= 0 || h <= 0 || dst == nullptr || vram == nullptr) return;
    if (x == 0 && y == 0 && w == 1024 && h == 512) {
        std::memcpy(dst, vram, 1024 * 512 * sizeof(uint16_t));
        return;
    }
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) dst[j * w + i] = vram[((y + j) & 511) * 1024 + ((x + i) & 1023)];
}

void rtb_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
    if (rth_record_mode() && g_gl_ctx.hd_texture_mode) {
        read_out_after_copy_back(x, y, w, h, dst);
        return;
    }
    gl_rth_acquire("vram_transfer_out");
    glb_vram_transfer_out(x, y, w, h, dst);
}

// The mirror holds what the direct path keeps: each edge clamped into VRAM.
void rtb_set_draw_area(int x1, int y1, int x2, int y2) {
    if (rth_record_mode()) {
        s_m.area[0] = std::clamp(x1, 0, 1023);
        s_m.area[1] = std::clamp(y1, 0, 511);
        s_m.area[2] = std::clamp(x2, 0, 1023);
        s_m.area[3] = std::clamp(y2, 0, 511);
        rec(kOpSetDrawArea, {x1, y1, x2, y2});
        return;
    }
    glb_set_draw_area(x1, y1, x2, y2);
}

void rtb_get_draw_area(int* x1, int* y1, int* x2, int* y2) {
    if (!rth_record_mode()) {
        glb_get_draw_area(x1, y1, x2, y2);
        return;
    }
    if (x1) *x1 = s_m.area[0];
    if (y1) *y1 = s_m.area[1];
    if (x2) *x2 = s_m.area[2];
    if (y2) *y2 = s_m.area[3];
}

void rtb_set_draw_offset(int x, int y) {
    if (rth_record_mode()) rec(kOpSetDrawOffset, {x, y});
    else glb_set_draw_offset(x, y);
}

void rtb_wide_configure(int width, int margin) {
    if (!rth_record_mode()) {
        glb_wide_configure(width, margin);
        return;
    }
    if (gl_ready()) {
        if (width < 1 || width != s_m.wide_width) {
            std::fill(std::begin(s_m.slots), std::end(s_m.slots), -1);
            s_m.target_active = 0;
        }
        s_m.wide_width = std::max(width, 0);
        s_m.wide_margin = width >= 1 ? margin : 0;
    }
    rec(kOpWideConfigure, {width, margin});
}

void rtb_wide_set_view(int enabled, int a, int b, int c) {
    if (rth_record_mode()) rec(kOpWideSetView, {enabled, a, b, c});
    else glb_wide_set_view(enabled, a, b, c);
}

void rtb_wide_set_target(int target) {
    if (!rth_record_mode()) {
        glb_wide_set_target(target);
        return;
    }
    if (!gl_ready() || s_m.wide_width <= 0) s_m.target_active = 0;
    else if (slot_of(target) >= 0) s_m.target_active = 1;
    else s_m.target_active = claim_slot(target);
    rec(kOpWideSetTarget, {target});
}

void rtb_wide_disable_target(void) {
    if (!rth_record_mode()) {
        glb_wide_disable_target();
        return;
    }
    s_m.target_active = 0;
    rec(kOpWideDisableTarget, {0});
}

void rtb_wide_clear(int target, int y, int h, uint16_t c) {
    if (!rth_record_mode()) {
        glb_wide_clear(target, y, h, c);
        return;
    }
    slot_claim_for_clear(target);
    rec(kOpWideClear, {target, y, h, c});
}

void rtb_wide_clear_margins(int target, int y, int h, uint16_t c, int flags) {
    if (!rth_record_mode()) {
        glb_wide_clear_margins(target, y, h, c, flags);
        return;
    }
    if (s_m.wide_margin > 0) slot_claim_for_clear(target);
    rec(kOpWideClearMargins, {target, y, h, c, flags});
}

int rtb_render_wide_display(uint32_t* dst, int stride, int a, int b, int c) {
    gl_rth_acquire("render_wide_display");
    return glb_render_wide_display(dst, stride, a, b, c);
}

int rtb_wide_dump_full(void* dst, int capacity, int* w, int* h, int selector) {
    gl_rth_acquire("wide_dump_full");
    return glb_wide_dump_full(dst, capacity, w, h, selector);
}

void rtb_set_depth_triangle(int enable, float z0, float z1, float z2) {
    if (rth_record_mode()) rec(kOpSetDepthTriangle, {enable, bits(z0), bits(z1), bits(z2)});
    else glb_set_depth_triangle(enable, z0, z1, z2);
}

void rtb_hd_texture_note(int kind, int a, int b, int c, int d, int e, int f) {
    if (rth_record_mode()) rec(kOpHdTextureNote, {kind, a, b, c, d, e, f});
    else rtb_direct_hd_note(kind, a, b, c, d, e, f);
}

void rtb_wide_feedback_rect(int source, int sx, int sy, int dx, int dy, int w, int h, int r, int g, int b, int raw,
                            int blend) {
    if (rth_record_mode()) rec(kOpWideFeedbackRect, {source, sx, sy, dx, dy, w, h, r, g, b, raw, blend});
    else glb_wide_feedback_rect(source, sx, sy, dx, dy, w, h, r, g, b, raw, blend);
}

void rtb_vram_upload_open(int open) {
    const int was = s_m.upload_open;
    s_m.upload_open = open != 0;
    if (was && !s_m.upload_open && g_gl_ctx.hd_texture_switch_pending) gl_renderer_set_hd_texture_mode(1);
    if (s_m.upload_open && g_gl_ctx.hd_texture_mode && rt_running() && !rt_on_render_thread() && !rt_held())
        gl_rth_acquire("hd_upload");
}

void rtb_display_mode_changed(void) {
    gl_rth_acquire("display_mode_changed");
    depth24_upload_policy();
}

}  // namespace

int rth_rec_ints(uint16_t op, uint16_t sub, int count, const int32_t* words) {
    void* payload = rt_cmd_begin(op, sub, uint32_t(count) * 4u);
    if (payload == nullptr) return 0;
    std::memcpy(payload, words, size_t(count) * 4u);
    rt_cmd_commit();
    return 1;
}

int rth_record_mode(void) {
    if (!gl_renderer_render_thread_active() || !rt_running() || rt_on_render_thread() || rt_held()) return 0;
    if (gpu_display_is_depth24()) {
        gl_rth_acquire("depth24");
        return 0;
    }
    if (s_m.wide_width > 0) {
        const int now[3] = {gpu_ws_nw_flat_backdrop_enabled() ? 1 : 0, gpu_ws_netplay_local_viewport_width(),
                            gpu_ws_background_requires_full_composite() ? 1 : 0};
        if (!std::equal(now, now + 3, s_m.backdrop)) {
            std::copy(now, now + 3, s_m.backdrop);
            rth_rec_ints(kOpBackdropMode, 0, 3, now);
        }
    }
    return 1;
}

int rth_backdrop_tag(void) {
    if (s_m.wide_width <= 0 || !g_ws_bd_stretch_on) return 0;
    // Bit 0 recorded, bit 1 tagged (not asked in phase mode), bits 2-3 the backdrop answer.
    const int backdrop = 4 * (gpu_ws()->prim_in_backdrop() & 3);
    if (g_ws_bd_phase_mode) return 1 + backdrop;
    return (gpu_ws()->prim_is_tagged() ? 3 : 1) + backdrop;
}

void rtb_seed_mirrors(int at_start) {
    s_m.scale = g_gl_scale.internal_scale;
    const GlWideState& wide = gl_wide_state();
    s_m.wide_width = wide.width;
    s_m.wide_margin = wide.margin;
    s_m.target_active = wide_target_active();
    for (int i = 0; i < kWideSlots; ++i) s_m.slots[i] = wide.slots[i].fbo != 0 ? wide.slots[i].key : -1;
    glb_get_draw_area(&s_m.area[0], &s_m.area[1], &s_m.area[2], &s_m.area[3]);
    if (at_start) std::fill(std::begin(s_m.backdrop), std::end(s_m.backdrop), -1);
}

int rtb_wide_key_known(int key) { return s_m.wide_width >= 1 && key >= 0 && slot_of(key) >= 0 ? 1 : 0; }

int rtb_wide_band(void) { return std::max(s_m.wide_width - 2 * s_m.wide_margin, 0); }

int rtb_upload_window_open(void) { return s_m.upload_open; }

void rtb_direct_hd_note(int kind, int a, int b, int c, int d, int e, int f) {
    switch (kind) {
    case 1: gpu_hd_textures_track_upload(a, b, c, d, nullptr); break;
    case 2: gpu_hd_textures_begin_upload(a, b, c, d); break;
    case 3: gpu_hd_textures_begin_copy(e, f, a, b, c, d); break;
    case 4: gpu_hd_textures_end_copy(); break;
    default: gpu_hd_textures_invalidate(a, b, c, d); break;
    }
}

extern "C" const GpuBackend GL_RT_BACKEND = {
    "opengl",
    rtb_init,
    rtb_set_scale,
    rtb_scale,
    rtb_set_texture_filter,
    rtb_texture_filter,
    rtb_set_semi_transparency,
    rtb_set_mask_bits,
    rtb_set_texture_window,
    rtb_set_color_modulation,
    rtb_set_precise_triangle,
    rtb_set_perspective_triangle,
    rtb_set_dither,
    rtb_set_skip_field,
    rtb_fill_rect,
    rtb_copy_rect,
    rtb_draw_flat_triangle,
    rtb_draw_gouraud_triangle,
    rtb_draw_textured_triangle,
    rtb_draw_shaded_textured_triangle,
    rtb_draw_flat_rect,
    rtb_draw_textured_rect,
    rtb_draw_textured_rect_scaled,
    rtb_draw_line,
    rtb_draw_shaded_line,
    rtb_render_display,
    rtb_render_display_hires,
    rtb_vram_write,
    rtb_vram_read,
    rtb_vram_transfer_in,
    rtb_vram_transfer_out,
    rtb_set_draw_area,
    rtb_get_draw_area,
    rtb_set_draw_offset,
    rtb_wide_configure,
    rtb_wide_set_view,
    rtb_wide_set_target,
    rtb_wide_disable_target,
    rtb_wide_clear,
    rtb_wide_clear_margins,
    rtb_render_wide_display,
    rtb_wide_dump_full,
    rtb_set_depth_triangle,
    rtb_hd_texture_note,
    rtb_vram_upload_open,
    rtb_wide_feedback_rect,
    rtb_display_mode_changed,
};
