// Primitive decoding, size rejection, draw-area tests and the drawing-environment commands E1h-E6h.
#include <algorithm>

#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/diagnostics/gpu_timeline.h"

extern "C" {
int32_t g_doff_min_this = 0x7FFFFFFF, g_doff_max_this = -0x7FFFFFFF, g_doff_cnt_this = 0;
int32_t g_doff_min_last = 0, g_doff_max_last = 0, g_doff_cnt_last = 0;
}

bool gpu_ws_native_wide_active(void) {
    return gpu_ws()->mode() == WS_MODE_NATIVE_WIDE && !gpu_ws()->present_native_43();
}

bool gpu_vertex_x_is_wide(void) {
    uint32_t base = 0, size = 0;
    if (!gpu_ws()->bg2d_host_arena(&base, &size)) return false;
    if (gpu_ws()->bg2d_host_packet(nullptr, 0) != 0) return true;
    return gpu_ws_native_wide_active() && gpu_ws()->tagged_world_primitive();
}

extern "C" void parse_vertex(uint32_t word, int32_t* x, int32_t* y) {
    *y = gpu_sext11(word >> 16);
    *x = gpu_vertex_x_is_wide() ? static_cast<int16_t>(word & 0xFFFF) : gpu_sext11(word);
}

extern "C" int gpu_triangle_rejected(const int32_t* x, const int32_t* y, int a, int b) {
    int32_t xs[3] = {x[a], x[1], x[b]}, ys[3] = {y[a], y[1], y[b]};
    int32_t x_extent = *std::max_element(xs, xs + 3) - *std::min_element(xs, xs + 3);
    int32_t y_extent = *std::max_element(ys, ys + 3) - *std::min_element(ys, ys + 3);
    return (x_extent < 1024 && y_extent < 512) ? 0 : 1;
}

int32_t gpu_viewport_width(void) {
    int32_t vx = 0, vw = 0;
    if (gpu_ws()->local_viewport_layout(&vx, &vw, nullptr, nullptr)) return vw;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.width ? static_cast<int32_t>(info.width) : 320;
}

void gpu_draw_area_x_span(int32_t* left, int32_t* right) {
    *left = g_gpu.draw_area_left;
    *right = g_gpu.draw_area_right;
    int32_t margin = gpu_ws()->draw_area_wide_x_margin();
    if (margin <= 0) return;
    int32_t view[3] = {0, 0, 0};
    gpu_ws()->view_packet(view, 0);
    int32_t shift = view[2];
    int32_t width = gpu_viewport_width();
    *left = g_gpu.draw_area_left - margin - std::max(shift, 0);
    *right = std::max(g_gpu.draw_area_right, g_gpu.draw_area_left + margin + width - 1 - std::min(shift, 0));
}

extern "C" int draw_area_out_bbox(const int32_t* x, const int32_t* y, int count) {
    int32_t left, right;
    gpu_draw_area_x_span(&left, &right);
    int32_t min_x = *std::min_element(x, x + count), max_x = *std::max_element(x, x + count);
    int32_t min_y = *std::min_element(y, y + count), max_y = *std::max_element(y, y + count);
    return (max_x < left || max_y < g_gpu.draw_area_top || min_x > right || min_y > g_gpu.draw_area_bottom) ? 1 : 0;
}

bool gpu_rect_visible(int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t left, right;
    gpu_draw_area_x_span(&left, &right);
    return left < x + w && right >= x && g_gpu.draw_area_top < y + h && g_gpu.draw_area_bottom >= y;
}

uint16_t gpu_texpage_bits(void) {
    return static_cast<uint16_t>(g_gpu.texpage_x | g_gpu.texpage_y << 4 | g_gpu.semi_transparency << 5 |
                                 g_gpu.texpage_colors << 7);
}

void gpu_apply_texpage_attribute(uint32_t attribute) {
    g_gpu.texpage_x = attribute & 15;
    g_gpu.texpage_y = (attribute >> 4) & 1;
    g_gpu.semi_transparency = (attribute >> 5) & 3;
    g_gpu.texpage_colors = (attribute >> 7) & 3;
}

extern "C" void gp0_exec_draw_mode(uint32_t word) {
    gpu_apply_texpage_attribute(word);
    g_gpu.dither_enabled = (word >> 9) & 1;
    gr_set_dither(static_cast<int>(g_gpu.dither_enabled));
    g_gpu.draw_to_display = (word >> 10) & 1;
    g_gpu.texture_disable = 0;
}

extern "C" void gp0_exec_texture_window(uint32_t word) {
    g_gpu.texture_window_value = word & 0xFFFFF;
    gr_set_texture_window(g_gpu.texture_window_value);
}

static void gp0_send_draw_area(void) {
    gr_set_draw_area(g_gpu.draw_area_left, g_gpu.draw_area_top, g_gpu.draw_area_right, g_gpu.draw_area_bottom);
    gpu_ws()->nw_sync_target();
}

extern "C" void gp0_exec_draw_area_tl(uint32_t word) {
    g_gpu.draw_area_left = static_cast<int32_t>(word & 0x3FF);
    g_gpu.draw_area_top = static_cast<int32_t>((word >> 10) & 0x3FF);
    split_trace_note_draw_area();
    gp0_send_draw_area();
    gpu_timeline_note(3, static_cast<uint32_t>(g_gpu.draw_area_left), static_cast<uint32_t>(g_gpu.draw_area_top));
}

extern "C" void gp0_exec_draw_area_br(uint32_t word) {
    g_gpu.draw_area_right = static_cast<int32_t>(word & 0x3FF);
    g_gpu.draw_area_bottom = static_cast<int32_t>((word >> 10) & 0x3FF);
    split_trace_note_draw_area();
    gp0_send_draw_area();
}

extern "C" void gp0_exec_draw_offset(uint32_t word) {
    g_gpu.draw_offset_x = gpu_sext11(word);
    g_gpu.draw_offset_y = gpu_sext11(word >> 11);
    if (g_gpu.draw_offset_y < g_doff_min_this) g_doff_min_this = g_gpu.draw_offset_y;
    if (g_gpu.draw_offset_y > g_doff_max_this) g_doff_max_this = g_gpu.draw_offset_y;
    g_doff_cnt_this++;
    gr_set_draw_offset(g_gpu.draw_offset_x, g_gpu.draw_offset_y);
}

extern "C" void gp0_exec_mask_bits(uint32_t word) {
    g_gpu.set_mask_bit = word & 1;
    g_gpu.check_mask_bit = (word >> 1) & 1;
    gr_set_mask_bits(static_cast<int>(g_gpu.set_mask_bit), static_cast<int>(g_gpu.check_mask_bit));
}

extern "C" void split_trace_note_draw_area(void) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    int32_t x = static_cast<int32_t>(info.x), y = static_cast<int32_t>(info.y);
    int32_t width = static_cast<int32_t>(info.width), height = static_cast<int32_t>(info.height);
    if (info.depth24 || info.disabled || width < 256 || (width & 1) || height < 128 || x + width > 1024 ||
        y + height > 512 || g_gpu.draw_area_left >= g_gpu.draw_area_right ||
        g_gpu.draw_area_top >= g_gpu.draw_area_bottom)
        return;
    if ((g_gpu.split_noted_w || g_gpu.split_noted_h) &&
        (g_gpu.split_noted_w != width || g_gpu.split_noted_h != height)) {
        g_gpu.split_seen_left = 0;
        g_gpu.split_seen_right = 0;
    }
    g_gpu.split_noted_w = static_cast<uint16_t>(width);
    g_gpu.split_noted_h = static_cast<uint16_t>(height);
    int32_t h = width > 287 ? width / 32 : 8;
    int32_t centre = x + width / 2;
    if (g_gpu.draw_area_left <= x + h && std::abs(g_gpu.draw_area_right - (centre - 1)) <= h) g_gpu.split_seen_left = 1;
    if (std::abs(g_gpu.draw_area_left - centre) <= h && g_gpu.draw_area_right >= x + width - 1 - h)
        g_gpu.split_seen_right = 1;
}
