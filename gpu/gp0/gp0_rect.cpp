// Rectangle commands 60h-7Fh: flat and textured sprites of variable size, 1x1, 8x8 and 16x16.
#include <algorithm>

#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gp0/gp0_rect_margins.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/opengl/gl_services.h"
#include "runtime/memory/memory.h"

namespace {

struct Rect {
    bool textured, semi, raw;
    int32_t x, y;
    uint16_t color;
    uint32_t color24;
    int u, v;
    uint16_t clut_x, clut_y;
};

void set_draw_state(const Rect& r) {
    if (r.textured) {
        uint32_t c = r.color24;
        gr_set_color_modulation(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                static_cast<int>((c >> 16) & 0xFF), r.raw ? 1 : 0);
    }
    gr_set_semi_transparency(r.semi ? 1 : 0, static_cast<int>(g_gpu.semi_transparency));
}

void draw_textured(const Rect& r, int32_t x, int32_t y, int32_t w, int32_t h, int32_t texel_w, int32_t texel_h) {
    if (w == texel_w && h == texel_h)
        gr_draw_textured_rect(x, y, w, h, r.u, r.v, r.clut_x, r.clut_y, gpu_texpage_bits());
    else
        gr_draw_textured_rect_scaled(x, y, w, h, r.u, r.v, r.u + texel_w, r.v + texel_h, r.clut_x, r.clut_y,
                                     gpu_texpage_bits());
}

// Rescales x about an anchor by the widescreen ratio p/q (truncating division).
int32_t rescale_x(int32_t x, int32_t anchor, int32_t p, int32_t q) {
    if (p == 0) return anchor;
    int32_t t = p / (x < anchor ? -2 : 2) + (x - anchor) * q;
    return anchor + (p == -1 ? -t : t / p);
}

// Rescales x and width the same way.
void rescale_rect(int32_t* x, int32_t* w, int32_t anchor, int32_t p, int32_t q) {
    int32_t s = *w * q + p / 2;
    *x = rescale_x(*x, anchor, p, q);
    *w = p == 0 ? 1 : std::max(p == -1 ? -s : s / p, 1);
}

bool ratio_applies(int32_t w, int32_t* p, int32_t* q) {
    gpu_ws()->ratio(p, q);
    return *p != *q && !gpu_ws()->present_native_43() && w > 0;
}

// Background host packets whose marker asks for a live-CLUT texture bank (bit 31: mirrored).
constexpr uint32_t HOST_PACKET_LIVE_CLUT_MARKER = 0x58364248u;

// A 16x16 host-packet sprite with a live-CLUT bank: only the OpenGL renderer draws it. False when the
// packet asks for no bank.
bool draw_live_clut_sprite(const Rect& r) {
    uint32_t packet = g_gpu.gp0_cmd_source_addr, marker = 0, bank_word = 0;
    if (!psx_peek_word(packet + 24, &marker) || (marker & 0x7FFFFFFFu) != HOST_PACKET_LIVE_CLUT_MARKER ||
        !psx_peek_word(packet + 12, &bank_word) || bank_word < 0x10000)
        return false;
    if (gr_backend() != GR_BACKEND_OPENGL || !gl_renderer_select_texture_bank_live_clut(bank_word >> 16)) return true;
    set_draw_state(r);
    if (marker & 0x80000000u)
        gr_draw_textured_rect_scaled(r.x, r.y, 16, 16, r.u + 15, r.v, (r.u - 1) & 255, r.v + 16, r.clut_x, r.clut_y,
                                     gpu_texpage_bits());
    else
        gr_draw_textured_rect(r.x, r.y, 16, 16, r.u, r.v, r.clut_x, r.clut_y, gpu_texpage_bits());
    gl_renderer_select_texture_bank(0);
    return true;
}

// Fixed sizes: 1x1, 8x8 and 16x16.
void fixed_rect(Rect& r, int32_t size) {
    bool host_packet = r.textured && size == 16 && gpu_ws()->bg2d_host_packet(nullptr, 0) != 0;
    int32_t width = size, height = size;
    if (!host_packet) {
        int32_t new_width = gpu_ws()->sprt_fixed_transform(&r.x, &r.y, size, &height);
        if (new_width != 0) width = new_width;
        r.x += gpu_ws()->nw_hud_shift(r.x, size);
    }
    r.x += g_gpu.draw_offset_x;
    r.y += g_gpu.draw_offset_y;
    // The flat 1x1 and 8x8 forms and every textured form but the dot skip invisible sprites here;
    // the 16x16 flat form and the textured dot leave clipping to the renderer.
    bool tested = (size == 16) ? r.textured : (size == 8 || !r.textured);
    if (tested && !gpu_rect_visible(r.x, r.y, width, height)) return;
    if (host_packet && draw_live_clut_sprite(r)) return;
    set_draw_state(r);
    if (r.textured)
        draw_textured(r, r.x, r.y, width, height, size, size);
    else
        gr_draw_flat_rect(r.x, r.y, width, height, r.color);
}

void variable_flat(Rect& r, int32_t w, int32_t h) {
    int32_t vx = 0, vw = 0;
    if (!r.semi && r.color24 == 0 && gpu_ws_native_wide_active() &&
        gpu_ws()->local_viewport_layout(&vx, &vw, nullptr, nullptr)) {
        GpuDisplayInfo info;
        gpu_get_display_info(&info);
        int32_t centre = static_cast<int32_t>(info.x + info.width / 2);
        if (r.x + g_gpu.draw_offset_x >= centre - 1 && centre + 1 >= r.x + w + g_gpu.draw_offset_x && r.y <= 0 &&
            w != 0 && r.y + h >= static_cast<int32_t>(info.height)) {
            gr_wide_disable_target();
            gr_set_semi_transparency(0, static_cast<int>(g_gpu.semi_transparency));
            gr_draw_flat_rect(r.x + g_gpu.draw_offset_x, r.y + g_gpu.draw_offset_y, w, h, r.color);
            gpu_ws()->nw_sync_target();
            return;
        }
    }
    gpu_ws()->expand_fullscreen_rect(&r.x, r.y, &w, h);
    int32_t p = 1, q = 1;
    if (ratio_applies(w, &p, &q)) {
        if (const WsScreenTag* tag = gpu_ws()->screen_tag())
            rescale_rect(&r.x, &w, tag->anchor_x, p, q);
        else
            gpu_ws()->auto_ui_transform_rect(&r.x, &r.y, &w, &h);
    }
    r.x += gpu_ws()->nw_hud_shift(r.x, w) + g_gpu.draw_offset_x;
    r.y += g_gpu.draw_offset_y;
    if (!gpu_rect_visible(r.x, r.y, w, h)) return;
    set_draw_state(r);
    gr_draw_flat_rect(r.x, r.y, w, h, r.color);
}

// The buffer whose widescreen target the draw area lies on, or -1.
int32_t draw_area_buffer(void) {
    const int32_t* buffers = nullptr;
    int count = gpu_ws()->nw_target_buffers(&buffers);
    for (int i = 0; i < count; i++)
        if (buffers[i] == g_gpu.draw_area_left) return buffers[i];
    int32_t vx = 0, vw = 0;
    if (gpu_ws()->local_viewport_layout(&vx, &vw, nullptr, nullptr) && g_gpu.draw_area_left <= vx &&
        g_gpu.draw_area_right >= vx + vw - 1)
        return vx;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    int32_t dx = static_cast<int32_t>(info.x), dw = static_cast<int32_t>(info.width);
    if (g_gpu.draw_area_left <= dx && g_gpu.draw_area_right >= dx + dw - 1) return dx;
    return -1;
}

// Tagged rectangles reveal the widescreen margins beside the rows they cover.
void reveal_clear(const Rect& r, int32_t h) {
    uint32_t packet = g_gpu.gp0_cmd_source_addr;
    if (!gpu_ws_native_wide_active() || h == 0 || packet == 0xFFFFFFFFu || (packet & 3) ||
        (packet & 0x1FFFFFFFu) >= 0x00800000u)
        return;
    if (gpu_ws()->hud_anchor_lookup_result_ex(WS_TAGS_REVEAL_CLEAR, packet, int(g_gpu.gp0_words_collected),
                                              static_cast<uint32_t>(gpu_frame_count()), nullptr, nullptr) != 1)
        return;
    int32_t buffer = draw_area_buffer();
    int32_t top = std::max(r.y + g_gpu.draw_offset_y, g_gpu.draw_area_top);
    int32_t bottom = std::min(r.y + g_gpu.draw_offset_y + h - 1, g_gpu.draw_area_bottom);
    if (buffer >= 0 && bottom >= top) gr_wide_clear_margins(buffer, top, bottom - top + 1, 0, 3);
}

// A tiled strip repeats its rectangle, scaled to the tag's copy width, every step pixels across the
// display span, one copy at the rectangle's place rescaled about the tag's anchor. False when the
// rectangle carries no such tag or the span needs no copy or more than 128.
bool tiled_strip(const Rect& r, int32_t w, int32_t h) {
    const WsScreenTag* tag = gpu_ws()->screen_tag();
    if (!tag || tag->repeat_step <= 0) return false;
    const int32_t step = tag->repeat_step, copy_w = tag->span[0];
    int32_t p = 1, q = 1;
    gpu_ws()->ratio(&p, &q);
    const int32_t first = rescale_x(r.x, tag->anchor_x, p, q);
    int32_t base = 0, span_w = 0;
    if (!gpu_ws()->local_viewport_layout(&base, &span_w, nullptr, nullptr)) {
        base = 0;
        span_w = gpu_viewport_width();
    }
    // Copies k with first + k * step + copy_w > base and first + k * step < base + span_w.
    const int64_t k0 = gpu_floor_div(int64_t(base) - copy_w - first, step) + 1;
    const int64_t k1 = -gpu_floor_div(int64_t(first) - base - span_w, step) - 1;
    if (k1 < k0 || k1 - k0 + 1 > 128) return false;
    set_draw_state(r);
    const int32_t y = r.y + g_gpu.draw_offset_y;
    for (int64_t k = k0; k <= k1; k++) {
        const int32_t x = int32_t(first + k * step) + g_gpu.draw_offset_x;
        if (!gpu_rect_visible(x, y, copy_w, h)) continue;
        gr_draw_textured_rect_scaled(x, y, copy_w, h, r.u, r.v, r.u + w, r.v + h, r.clut_x, r.clut_y,
                                     gpu_texpage_bits());
    }
    return true;
}

void variable_textured(Rect& r, int32_t w, int32_t h) {
    reveal_clear(r, h);
    if (tiled_strip(r, w, h)) return;
    int32_t texel_w = w;
    int32_t p = 1, q = 1;
    if (ratio_applies(w, &p, &q)) {
        int32_t xs[4] = {r.x, r.x + w, r.x, r.x + w};
        int32_t anchor = 0, vx = 0, vw = 0;
        if (gpu_ws()->tagged_anchor(xs, &anchor)) {
            rescale_rect(&r.x, &w, anchor, p, q);
        } else if (!gpu_ws()->auto_ui_transform_rect(&r.x, &r.y, &w, &h) && gpu_ws()->ui_thirds_fallback()) {
            if (!gpu_ws()->local_viewport_layout(&vx, &vw, nullptr, nullptr)) vw = gpu_viewport_width();
            int32_t centre = r.x + w / 2 - vx;
            anchor = centre * 3 < vw ? vx : (centre * 3 > vw * 2 ? vx + vw : vx + vw / 2);
            rescale_rect(&r.x, &w, anchor, p, q);
        }
    }
    r.x += gpu_ws()->nw_hud_shift(r.x, w) + g_gpu.draw_offset_x;
    r.y += g_gpu.draw_offset_y;
    if (!gpu_rect_visible(r.x, r.y, w, h)) return;
    set_draw_state(r);
    draw_textured(r, r.x, r.y, w, h, texel_w, h);
    gp0_rect_margin_copies(Gp0TexturedRect{r.x, r.y, w, h, r.u, r.v, r.clut_x, r.clut_y, r.color24, r.semi, r.raw});
}

}  // namespace

void gp0_rect(uint32_t op) {
    const uint32_t* words = g_gpu.gp0_cmd_buf;
    Rect r = {};
    r.textured = op & 0x04;
    r.semi = op & 0x02;
    r.raw = op & 0x01;
    r.color24 = words[0] & 0xFFFFFF;
    r.color = gpu_color15(words[0]);
    parse_vertex(words[1], &r.x, &r.y);
    if (r.textured) {
        r.u = static_cast<int>(words[2] & 0xFF);
        r.v = static_cast<int>((words[2] >> 8) & 0xFF);
        r.clut_x = static_cast<uint16_t>(((words[2] >> 16) & 0x3F) * 16);
        r.clut_y = static_cast<uint16_t>((words[2] >> 22) & 0x1FF);
    }
    switch ((op >> 3) & 3) {
    case 1: fixed_rect(r, 1); return;
    case 2: fixed_rect(r, 8); return;
    case 3: fixed_rect(r, 16); return;
    default: break;
    }
    // The console keeps the low 10 bits of the width and 9 of the height, textured or not.
    const uint32_t size = words[r.textured ? 3 : 2];
    const int32_t w = static_cast<int32_t>(size & 0x3FF);
    const int32_t h = static_cast<int32_t>((size >> 16) & 0x1FF);
    if (w == 0 || h == 0) return;
    if (r.textured)
        variable_textured(r, w, h);
    else
        variable_flat(r, w, h);
}
