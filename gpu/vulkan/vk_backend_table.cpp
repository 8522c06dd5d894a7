// The Vulkan back-end table: CPU-side work on the software rasteriser's VRAM, queued for upload;
// drawing batched for the GPU.
#include <algorithm>
#include <cstring>

#include "gpu/software/sw_backend.h"
#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_services.h"

VkDrawState g_vkd = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 128, 128, 0, false, {}, {}, false, {}, 0, 0, 1023, 511};
uint16_t* g_vk_cpu_vram = nullptr;

void vk_depth24_switch(void);
bool vk_movie_frame_held(int x, int y, int w, int h);

namespace {

uint32_t modulation_colour() {
    return uint32_t(g_vkd.mod_r & 255) | uint32_t(g_vkd.mod_g & 255) << 8 | uint32_t(g_vkd.mod_b & 255) << 16;
}

bool gpu_on() { return g_vk.ready && g_vk.vram_ready; }

}  // namespace

extern "C" {

void vkb_init(uint16_t* vram) {
    g_vk_cpu_vram = vram;
    sw_renderer_init(vram);
}

void vkb_set_scale(int n) {
    // The images keep the scale they were made with; a new scale applies at the next start.
    if (n >= 1 && n <= 4) g_vkd.scale = n;
}

int vkb_scale(void) { return g_vk.ready ? g_vk.scale : g_vkd.scale; }
void vkb_set_texture_filter(int f) { g_vkd.filter = f != 0; }
int vkb_texture_filter(void) { return g_vkd.filter; }

void vkb_set_semi_transparency(int enabled, int mode) {
    g_vkd.semi = enabled != 0;
    g_vkd.semi_mode = mode & 3;
}

void vkb_set_mask_bits(int set_mask, int check_mask) {
    g_vkd.set_mask = set_mask != 0;
    g_vkd.check_mask = check_mask != 0;
    // CPU-side writes into the CPU copy honour the mask bits too.
    sw_set_mask_bits(set_mask, check_mask);
}

void vkb_set_texture_window(uint32_t word) {
    g_vkd.tw_mask_x = int(word & 31);
    g_vkd.tw_mask_y = int((word >> 5) & 31);
    g_vkd.tw_off_x = int((word >> 10) & 31);
    g_vkd.tw_off_y = int((word >> 15) & 31);
}

void vkb_set_color_modulation(int r, int g, int b, int raw) {
    g_vkd.mod_r = r;
    g_vkd.mod_g = g;
    g_vkd.mod_b = b;
    g_vkd.raw = raw != 0;
}

void vkb_set_precise_triangle(int enable, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    g_vkd.precise_on = enable != 0;
    if (!enable) return;
    const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int i = 0; i < 3; ++i) {
        g_vkd.precise_x[i] = float(xs[i]) / 65536.0f;
        g_vkd.precise_y[i] = float(ys[i]) / 65536.0f;
    }
}

void vkb_set_perspective_triangle(int enable, float w0, float w1, float w2) {
    g_vkd.persp_on = enable != 0 && w0 > 0 && w1 > 0 && w2 > 0;
    g_vkd.persp_w[0] = w0;
    g_vkd.persp_w[1] = w1;
    g_vkd.persp_w[2] = w2;
    sw_set_perspective_triangle(enable, w0, w1, w2);
}

void vkb_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    sw_fill_rect(x, y, w, h, colour);
    if (!gpu_on()) return;
    // The queued columns and rows are those the software fill wrote, wrapped at the VRAM edges.
    vk_up_add_transfer(x, y, std::min(w, 1024), std::min(h, 512));
}

void vkb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
    vk_untextured_entry();
    tri3(colour, colour, colour, float(x0), float(y0), float(x1), float(y1), float(x2), float(y2), false);
}

void vkb_draw_gouraud_triangle(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2, int y2, uint32_t c2) {
    vk_untextured_entry();
    tri3(c0, c1, c2, float(x0), float(y0), float(x1), float(y1), float(x2), float(y2), true);
}

void vkb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                                int v2, uint16_t clut_x, uint16_t clut_y, uint16_t page) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    const uint32_t c = modulation_colour();
    const uint32_t colours[3] = {c, c, c};
    vk_textured_triangle(xs, ys, us, vs, colours, page, clut_x, clut_y, g_vkd.semi ? g_vkd.semi_mode : -1, g_vkd.raw,
                          nullptr);
}

void vkb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1, int v1,
                                       uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2, uint16_t clut_x,
                                       uint16_t clut_y, uint16_t page, int raw) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    const uint32_t colours[3] = {c0, c1, c2};
    vk_textured_triangle(xs, ys, us, vs, colours, page, clut_x, clut_y, g_vkd.semi ? g_vkd.semi_mode : -1, raw != 0,
                          nullptr);
}

void vkb_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) { vk_flat_rect(x, y, w, h, colour); }

void vkb_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, uint16_t page) {
    vk_textured_rect(x, y, w, h, u, v, u + w, v + h, clut_x, clut_y, page, g_vkd.semi ? g_vkd.semi_mode : -1);
}

void vkb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, uint16_t clut_x,
                                   uint16_t clut_y, uint16_t page) {
    vk_textured_rect(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, page, g_vkd.semi ? g_vkd.semi_mode : -1);
}

void vkb_draw_line(int x0, int y0, int x1, int y1, uint16_t colour) {
    vk_untextured_entry();
    line_points(x0, y0, x1, y1, colour, colour);
}

void vkb_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    vk_untextured_entry();
    line_points(x0, y0, x1, y1, c0, c1);
}

int vkb_render_display(uint32_t* dst, int stride, int x, int y, int w, int h) {
    vk_ensure_cpu();
    return sw_render_display(dst, stride, x, y, w, h);
}

int vkb_render_display_hires(uint32_t* dst, int stride, int x, int y, int w, int h) {
    vk_ensure_cpu();
    return sw_render_display_hires(dst, stride, x, y, w, h);
}

void vkb_vram_write(int x, int y, uint16_t pixel) {
    sw_vram_write(x, y, pixel);
    if (!gpu_on()) return;
    vk_depth24_switch();
    vk_up_add(x & 1023, y & 511, x & 1023, y & 511);
}

uint16_t vkb_vram_read(int x, int y) {
    vk_ensure_cpu();
    if (g_vk_cpu_vram == nullptr) return 0;
    return g_vk_cpu_vram[size_t(y & 511) * 1024 + size_t(x & 1023)];
}

void vkb_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
    sw_vram_transfer_in(x, y, w, h, src);
    if (!gpu_on()) return;
    vk_depth24_switch();
    if (vk_movie_frame_held(x, y, w, h)) return;
    vk_up_add_transfer(x, y, w, h);
}

void vkb_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
    if (w <= 0 || h <= 0) return;
    vk_ensure_cpu();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            dst[size_t(row) * size_t(w) + size_t(col)] =
                g_vk_cpu_vram ? g_vk_cpu_vram[size_t((y + row) & 511) * 1024 + size_t((x + col) & 1023)] : 0;
}

void vkb_set_draw_area(int x0, int y0, int x1, int y1) {
    if (x0 == g_vkd.area_x0 && y0 == g_vkd.area_y0 && x1 == g_vkd.area_x1 && y1 == g_vkd.area_y1) return;
    vk_flush_batches();
    g_vkd.area_x0 = x0;
    g_vkd.area_y0 = y0;
    g_vkd.area_x1 = x1;
    g_vkd.area_y1 = y1;
}

void vkb_get_draw_area(int* x0, int* y0, int* x1, int* y1) {
    if (x0) *x0 = g_vkd.area_x0;
    if (y0) *y0 = g_vkd.area_y0;
    if (x1) *x1 = g_vkd.area_x1;
    if (y1) *y1 = g_vkd.area_y1;
}

void vkb_set_draw_offset(int, int) {}

const GpuBackend VK_BACKEND = {
    "vulkan",
    vkb_init,
    vkb_set_scale,
    vkb_scale,
    vkb_set_texture_filter,
    vkb_texture_filter,
    vkb_set_semi_transparency,
    vkb_set_mask_bits,
    vkb_set_texture_window,
    vkb_set_color_modulation,
    vkb_set_precise_triangle,
    vkb_set_perspective_triangle,
    nullptr,
    nullptr,
    vkb_fill_rect,
    vkb_copy_rect,
    vkb_draw_flat_triangle,
    vkb_draw_gouraud_triangle,
    vkb_draw_textured_triangle,
    vkb_draw_shaded_textured_triangle,
    vkb_draw_flat_rect,
    vkb_draw_textured_rect,
    vkb_draw_textured_rect_scaled,
    vkb_draw_line,
    vkb_draw_shaded_line,
    vkb_render_display,
    vkb_render_display_hires,
    vkb_vram_write,
    vkb_vram_read,
    vkb_vram_transfer_in,
    vkb_vram_transfer_out,
    vkb_set_draw_area,
    vkb_get_draw_area,
    vkb_set_draw_offset,
    vkb_wide_configure,
    vkb_wide_set_view,
    vkb_wide_set_target,
    vkb_wide_disable_target,
    vkb_wide_clear,
    vkb_wide_clear_margins,
    vkb_render_wide_display,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

const GpuBackend* vk_backend_get(void) { return &VK_BACKEND; }

}  // extern "C"
