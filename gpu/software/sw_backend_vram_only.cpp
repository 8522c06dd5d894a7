// Software table that keeps VRAM only: transfers, fills and copies reach the array, drawing does
// nothing. It stands in until the software rasteriser replaces this file.
#include <algorithm>
#include <cstring>

#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"

static uint16_t* sw_vram = nullptr;
static int sw_area[4] = {0, 0, 1023, 511};

static void sw_init(uint16_t* vram) {
    sw_vram = vram;
    sw_area[0] = 0;
    sw_area[1] = 0;
    sw_area[2] = 1023;
    sw_area[3] = 511;
}

static void sw_set_scale(int) {}
static int sw_scale(void) { return 1; }
static void sw_set_texture_filter(int) {}
static int sw_texture_filter(void) { return 0; }
static void sw_set_semi_transparency(int, int) {}
static void sw_set_mask_bits(int, int) {}
static void sw_set_texture_window(uint32_t) {}
static void sw_set_color_modulation(int, int, int, int) {}
static void sw_set_precise_triangle(int, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
static void sw_set_perspective_triangle(int, float, float, float) {}

static void sw_fill_rect(int x, int y, int w, int h, uint16_t color) {
    if (!sw_vram || w <= 0 || h <= 0) return;
    for (int row = 0; row < h; row++)
        for (int col = 0; col < w; col++) sw_vram[((y + row) & 511) * 1024 + ((x + col) & 1023)] = color;
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_rect(x, y, w, h);
}

static void sw_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (!sw_vram) return;
    for (int row = 0; row < h; row++)
        for (int col = 0; col < w; col++)
            sw_vram[((dy + row) & 511) * 1024 + ((dx + col) & 1023)] =
                sw_vram[((sy + row) & 511) * 1024 + ((sx + col) & 1023)];
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_rect(dx, dy, w, h);
}

static void sw_draw_flat_triangle(int, int, int, int, int, int, uint16_t) {}
static void sw_draw_gouraud_triangle(int, int, uint16_t, int, int, uint16_t, int, int, uint16_t) {}
static void sw_draw_textured_triangle(int, int, int, int, int, int, int, int, int, int, int, int, uint16_t,
                                      uint16_t, uint16_t) {}
static void sw_draw_shaded_textured_triangle(int, int, int, int, uint32_t, int, int, int, int, uint32_t, int,
                                             int, int, int, uint32_t, uint16_t, uint16_t, uint16_t, int) {}
static void sw_draw_flat_rect(int, int, int, int, uint16_t) {}
static void sw_draw_textured_rect(int, int, int, int, int, int, int, int, uint16_t) {}
static void sw_draw_textured_rect_scaled(int, int, int, int, int, int, int, int, uint16_t, uint16_t,
                                         uint16_t) {}
static void sw_draw_line(int, int, int, int, uint16_t) {}
static void sw_draw_shaded_line(int, int, uint16_t, int, int, uint16_t) {}
static int sw_render_display(uint32_t*, int, int, int, int, int) { return 0; }

static void sw_vram_write(int x, int y, uint16_t pixel) {
    if (!sw_vram) return;
    sw_vram[(y & 511) * 1024 + (x & 1023)] = pixel;
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(y));
}

static uint16_t sw_vram_read(int x, int y) { return sw_vram ? sw_vram[(y & 511) * 1024 + (x & 1023)] : 0; }

static void sw_vram_transfer_in(int x, int y, int w, int h, const uint16_t* src) {
    if (!sw_vram || !src || w <= 0 || h <= 0) return;
    for (int row = 0; row < h; row++)
        for (int col = 0; col < w; col++)
            sw_vram[((y + row) & 511) * 1024 + ((x + col) & 1023)] = src[row * w + col];
    if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_rect(x, y, w, h);
}

static void sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
    if (!dst || w <= 0 || h <= 0) return;
    for (int row = 0; row < h; row++)
        for (int col = 0; col < w; col++) dst[row * w + col] = sw_vram_read(x + col, y + row);
}

static void sw_set_draw_area(int left, int top, int right, int bottom) {
    sw_area[0] = std::clamp(left, 0, 1023);
    sw_area[1] = std::clamp(top, 0, 511);
    sw_area[2] = std::clamp(right, 0, 1023);
    sw_area[3] = std::clamp(bottom, 0, 511);
}

static void sw_get_draw_area(int* left, int* top, int* right, int* bottom) {
    if (left) *left = sw_area[0];
    if (top) *top = sw_area[1];
    if (right) *right = sw_area[2];
    if (bottom) *bottom = sw_area[3];
}

static void sw_set_draw_offset(int, int) {}

extern "C" const GpuBackend SW_BACKEND = {
    "software",
    sw_init,
    sw_set_scale,
    sw_scale,
    sw_set_texture_filter,
    sw_texture_filter,
    sw_set_semi_transparency,
    sw_set_mask_bits,
    sw_set_texture_window,
    sw_set_color_modulation,
    sw_set_precise_triangle,
    sw_set_perspective_triangle,
    nullptr,
    nullptr,
    sw_fill_rect,
    sw_copy_rect,
    sw_draw_flat_triangle,
    sw_draw_gouraud_triangle,
    sw_draw_textured_triangle,
    sw_draw_shaded_textured_triangle,
    sw_draw_flat_rect,
    sw_draw_textured_rect,
    sw_draw_textured_rect_scaled,
    sw_draw_line,
    sw_draw_shaded_line,
    sw_render_display,
    sw_render_display,
    sw_vram_write,
    sw_vram_read,
    sw_vram_transfer_in,
    sw_vram_transfer_out,
    sw_set_draw_area,
    sw_get_draw_area,
    sw_set_draw_offset,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// No rasteriser yet: reference-model drawing is refused and its texture cache is not kept.
extern "C" int sw_draw_source_triangle(const void*, const void*, const void*, int, int, int, uint32_t,
                                       const void*, uint32_t*) {
    return 0;
}
extern "C" int sw_draw_source_block(const void*, uint32_t*) { return 0; }
extern "C" void sw_source_texture_control(int, uint32_t) {}
