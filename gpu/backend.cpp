// Renderer back-end table and the gr_* layer through which every drawing reaches the active renderer.
#include "gpu/backend.h"

#include <algorithm>
#include <cstdio>

#include "gpu/gpu_registers.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/software/source/sw_source.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vulkan/vk_services.h"

static const GpuBackend* gr_table = &SW_BACKEND;
static int gr_number = GR_BACKEND_SOFTWARE;
// -2 is never a real parity, so the first draw after a reset always sends the skip field.
static int gr_last_skip_field = -2;
static uint32_t gr_texture_window = 0;
static int gr_semi_enabled = 0;
static int gr_perspective = 0;

static const GpuHdTextureServices* hd(void) { return gpu_hd_texture_services(); }

extern "C" void gr_set_backend(int n) {
    gr_last_skip_field = -2;
    if (n == GR_BACKEND_VULKAN) {
        if (const GpuBackend* table = vk_backend_get()) {
            gr_table = table;
            gr_number = GR_BACKEND_VULKAN;
            std::printf("psxzorv: renderer = vulkan (%s)\n", table->name);
            return;
        }
        std::printf("psxzorv: renderer = vulkan requested but unavailable — falling back to software\n");
    } else if (n == GR_BACKEND_OPENGL) {
        if (const GpuBackend* table = gl_backend_get()) {
            gr_table = table;
            gr_number = GR_BACKEND_OPENGL;
            std::printf("psxzorv: renderer = opengl (%s)\n", table->name);
            return;
        }
        std::printf("psxzorv: renderer = opengl requested but unavailable — falling back to software\n");
    }
    gr_table = &SW_BACKEND;
    gr_number = GR_BACKEND_SOFTWARE;
}

extern "C" void gr_install_table(const GpuBackend* table, int number) {
    gr_last_skip_field = -2;
    gr_table = table ? table : &SW_BACKEND;
    gr_number = table ? number : GR_BACKEND_SOFTWARE;
}

extern "C" int gr_backend(void) { return gr_number; }
extern "C" const GpuBackend* gr_active_table(void) { return gr_table; }

extern "C" void gr_refresh_backend(void) {
    gr_last_skip_field = -2;
    if (gr_number == GR_BACKEND_OPENGL) {
        if (const GpuBackend* table = gl_backend_get()) gr_table = table;
    }
}

extern "C" void gr_init(uint16_t* vram) {
    gr_last_skip_field = -2;
    hd()->set_vram(vram);
    gr_table->init(vram);
    gr_texture_window = 0;
    gr_perspective = 0;
    gr_semi_enabled = 0;
}

extern "C" void gr_set_scale(int factor) { gr_table->set_scale(factor); }
extern "C" int gr_scale(void) { return gr_table->scale(); }
extern "C" void gr_set_texture_filter(int filter) { gr_table->set_texture_filter(filter); }
extern "C" int gr_texture_filter(void) { return gr_table->texture_filter(); }
extern "C" void gr_set_mask_bits(int set_mask, int check_mask) { gr_table->set_mask_bits(set_mask, check_mask); }
extern "C" void gr_set_color_modulation(int r, int g, int b, int raw) { gr_table->set_color_modulation(r, g, b, raw); }
extern "C" int gr_render_display(uint32_t* dst, int stride, int x, int y, int w, int h) {
    return gr_table->render_display(dst, stride, x, y, w, h);
}
extern "C" int gr_render_display_hires(uint32_t* dst, int stride, int x, int y, int w, int h) {
    return gr_table->render_display_hires(dst, stride, x, y, w, h);
}
extern "C" uint16_t gr_vram_read(int x, int y) { return gr_table->vram_read(x, y); }
extern "C" void gr_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
    gr_table->vram_transfer_out(x, y, w, h, dst);
}
extern "C" void gr_set_draw_area(int left, int top, int right, int bottom) {
    gr_table->set_draw_area(left, top, right, bottom);
}
extern "C" void gr_get_draw_area(int* left, int* top, int* right, int* bottom) {
    gr_table->get_draw_area(left, top, right, bottom);
}

extern "C" void gr_set_semi_transparency(int enabled, int mode) {
    gr_semi_enabled = enabled;
    gr_table->set_semi_transparency(enabled, mode);
}
extern "C" void gr_set_texture_window(uint32_t window) {
    gr_texture_window = window;
    gr_table->set_texture_window(window);
}
extern "C" void gr_set_draw_offset(int x, int y) { gr_table->set_draw_offset(x, y); }
extern "C" void gr_set_perspective_triangle(int enabled, float w0, float w1, float w2) {
    gr_perspective = enabled && w0 > 0.0f && w1 > 0.0f && w2 > 0.0f;
    if (gr_table->set_perspective_triangle) gr_table->set_perspective_triangle(enabled, w0, w1, w2);
}

extern "C" void gr_set_precise_triangle(int enabled, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2) {
    if (gr_table->set_precise_triangle) gr_table->set_precise_triangle(enabled, x0, y0, x1, y1, x2, y2);
}
extern "C" void gr_set_dither(int dither) {
    if (gr_table->set_dither) gr_table->set_dither(dither);
}
extern "C" void gr_set_depth_triangle(int enabled, float z0, float z1, float z2) {
    if (gr_table->set_depth_triangle) gr_table->set_depth_triangle(enabled, z0, z1, z2);
}
extern "C" void gr_wide_configure(int wide_width, int margin) {
    if (gr_table->wide_configure) gr_table->wide_configure(wide_width, margin);
}
extern "C" void gr_wide_set_view(int enabled, int a, int b, int c) {
    if (gr_table->wide_set_view) gr_table->wide_set_view(enabled, a, b, c);
}
extern "C" void gr_wide_set_target(int x) {
    if (gr_table->wide_set_target) gr_table->wide_set_target(x);
}
extern "C" void gr_wide_disable_target(void) {
    if (gr_table->wide_disable_target) gr_table->wide_disable_target();
}
extern "C" void gr_wide_clear(int x, int first_row, int rows, uint16_t color) {
    if (gr_table->wide_clear) gr_table->wide_clear(x, first_row, rows, color);
}
extern "C" void gr_wide_clear_margins(int x, int first_row, int rows, uint16_t color, int flags) {
    if (gr_table->wide_clear_margins) gr_table->wide_clear_margins(x, first_row, rows, color, flags);
}
extern "C" void gr_wide_feedback_rect(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k,
                                      int l) {
    if (gr_table->wide_feedback_rect) gr_table->wide_feedback_rect(a, b, c, d, e, f, g, h, i, j, k, l);
}
extern "C" void gr_display_mode_changed(void) {
    if (gr_table->display_mode_changed) gr_table->display_mode_changed();
}
extern "C" void gr_vram_upload_set_open(int open) {
    if (gr_table->vram_upload_open) gr_table->vram_upload_open(open ? 1 : 0);
}
extern "C" int gr_render_wide_display(uint32_t* dst, int stride, int a, int b, int c) {
    return gr_table->render_wide_display ? gr_table->render_wide_display(dst, stride, a, b, c) : 0;
}
extern "C" int gr_wide_dump_full(void* dst, int capacity, int* width, int* height, int selector) {
    return gr_table->wide_dump_full ? gr_table->wide_dump_full(dst, capacity, width, height, selector) : 0;
}
extern "C" int gr_wide_supported(void) { return gr_table->render_wide_display ? 1 : 0; }

// Sends the interlace skip parity to the back end when it changed since the last draw.
static void gr_update_skip_field(void) {
    if (!gr_table->set_skip_field) return;
    int parity = gpu_raster_skipped_row();
    if (parity != gr_last_skip_field) {
        gr_last_skip_field = parity;
        gr_table->set_skip_field(parity);
    }
}

// Drops replacement data over a rectangle: through the renderer's own note when it has one.
static void gr_hd_invalidate(int x, int y, int w, int h) {
    if (gr_table->hd_texture_note)
        gr_table->hd_texture_note(0, x, y, w, h, 0, 0);
    else
        hd()->invalidate(x, y, w, h);
}

// The box is in absolute VRAM coordinates (the draw offset is already in it); it is only clipped.
static void gr_invalidate_box(int left, int top, int right, int bottom) {
    if (!hd()->active()) return;
    int area_left = 0, area_top = 0, area_right = 0, area_bottom = 0;
    gr_table->get_draw_area(&area_left, &area_top, &area_right, &area_bottom);
    left = std::max(left, area_left);
    right = std::min(right, area_right);
    top = std::max(top, area_top);
    bottom = std::min(bottom, area_bottom);
    if (right >= left && bottom >= top && hd()->active()) gr_hd_invalidate(left, top, right - left + 1, bottom - top + 1);
}

static void gr_triangle_epilogue(int x0, int y0, int x1, int y1, int x2, int y2) {
    gr_invalidate_box(std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}),
                      std::max({y0, y1, y2}));
    gr_perspective = 0;
}

static void gr_rect_epilogue(int x, int y, int w, int h) {
    if (w >= 1 && h >= 1) gr_invalidate_box(x, y, x + w - 1, y + h - 1);
}

static bool gr_observing(void) { return gr_number != GR_BACKEND_OPENGL && hd()->dump_enabled(); }

static void gr_observe(uint16_t texpage, int clut_x, int clut_y, int rect[4]) {
    for (int axis = 0; axis < 2; axis++) {
        int& lo = rect[axis];
        int& hi = rect[axis + 2];
        if ((lo ^ hi) < 256) {
            lo &= 255;
            hi &= 255;
        } else {
            lo = 0;
            hi = 255;
        }
    }
    hd()->observe_draw(texpage, clut_x, clut_y, rect, gr_texture_window, gr_semi_enabled);
}

// Texel rectangle of a triangle: the u/v range, with the far edge pulled in by the gradient direction.
static void hd_observe_triangle(const int x[3], const int y[3], const int u[3], const int v[3], uint16_t clut_x,
                                uint16_t clut_y, uint16_t texpage) {
    if (gr_number == GR_BACKEND_VULKAN) gr_table->vram_read(0, 0);
    int rect[4] = {std::min({u[0], u[1], u[2]}), std::min({v[0], v[1], v[2]}), std::max({u[0], u[1], u[2]}),
                   std::max({v[0], v[1], v[2]})};
    if (!gr_perspective) {
        int64_t a = int64_t(y[2] - y[0]) * (x[1] - x[0]);
        int64_t b = int64_t(x[2] - x[0]) * (y[1] - y[0]);
        for (int axis = 0; axis < 2; axis++) {
            const int* t = axis == 0 ? u : v;
            int64_t ddy = int64_t(t[0]) * (x[2] - x[1]) + int64_t(t[1]) * (x[0] - x[2]) + int64_t(t[2]) * (x[1] - x[0]);
            int64_t ddx = -(int64_t(t[0]) * (y[2] - y[1]) + int64_t(t[1]) * (y[0] - y[2]) + int64_t(t[2]) * (y[1] - y[0]));
            if (a < b) {
                ddx = -ddx;
                ddy = -ddy;
            }
            if (a == b) ddx = ddy = 0;
            int64_t direction = 0;
            if ((ddx != 0) != (ddy != 0)) direction = ddx != 0 ? ddx : ddy;
            int& lo = rect[axis];
            int& hi = rect[axis + 2];
            if (direction > 0 && hi > lo) hi--;
            if (direction < 0 && hi > lo) lo++;
        }
    }
    gr_observe(texpage, clut_x, clut_y, rect);
}

// Texel rectangle of a sprite from its start and end texels on each axis.
static void hd_observe_rect(int u0, int v0, int u1, int v1, int clut_x, int clut_y, uint16_t texpage) {
    if (gr_number == GR_BACKEND_VULKAN) gr_table->vram_read(0, 0);
    int start[2] = {u0, v0};
    int end[2] = {u1, v1};
    int rect[4];
    for (int axis = 0; axis < 2; axis++) {
        int lo = std::min(start[axis], end[axis]);
        int hi = std::max(start[axis], end[axis]);
        if (end[axis] > start[axis] && hi > lo) hi--;
        if (end[axis] < start[axis] && hi > lo) lo++;
        rect[axis] = lo;
        rect[axis + 2] = hi;
    }
    gr_observe(texpage, clut_x, clut_y, rect);
}

extern "C" void gr_fill_rect(int x, int y, int w, int h, uint16_t color) {
    int skipped = gpu_raster_skipped_row();
    if (skipped < 0) {
        gr_table->fill_rect(x, y, w, h, color);
    } else {
        for (int i = ((y & 1) == skipped) ? 1 : 0; i < h; i += 2) gr_table->fill_rect(x, (y + i) & 511, w, 1, color);
    }
    if (hd()->active()) gr_hd_invalidate(x, y, w, h);
}

extern "C" void gr_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
    if (!hd()->active()) {
        gr_table->copy_rect(sx, sy, dx, dy, w, h);
    } else if (gr_table->hd_texture_note) {
        gr_table->hd_texture_note(3, dx, dy, w, h, sx, sy);
        gr_table->copy_rect(sx, sy, dx, dy, w, h);
        gr_table->hd_texture_note(4, 0, 0, 0, 0, 0, 0);
    } else {
        if (gr_number == GR_BACKEND_VULKAN) gr_table->vram_read(0, 0);
        hd()->begin_copy(sx, sy, dx, dy, w, h);
        gr_table->copy_rect(sx, sy, dx, dy, w, h);
        if (gr_number == GR_BACKEND_VULKAN) gr_table->vram_read(0, 0);
        hd()->end_copy();
    }
}

extern "C" void gr_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t color) {
    gr_update_skip_field();
    gr_table->draw_flat_triangle(x0, y0, x1, y1, x2, y2, color);
    gr_triangle_epilogue(x0, y0, x1, y1, x2, y2);
}

extern "C" void gr_draw_gouraud_triangle(int x0, int y0, uint32_t c0, int x1, int y1, uint32_t c1, int x2, int y2,
                                         uint32_t c2) {
    gr_update_skip_field();
    gr_table->draw_gouraud_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
    gr_triangle_epilogue(x0, y0, x1, y1, x2, y2);
}

extern "C" void gr_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                          int y2, int u2, int v2, uint16_t clut_x, uint16_t clut_y,
                                          uint16_t texpage) {
    gr_update_skip_field();
    if (gr_observing()) {
        const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
        hd_observe_triangle(x, y, u, v, clut_x, clut_y, texpage);
    }
    gr_table->draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, texpage);
    gr_triangle_epilogue(x0, y0, x1, y1, x2, y2);
}

extern "C" void gr_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1,
                                                 int u1, int v1, uint32_t c1, int x2, int y2, int u2, int v2,
                                                 uint32_t c2, uint16_t clut_x, uint16_t clut_y, uint16_t texpage,
                                                 int raw) {
    gr_update_skip_field();
    if (gr_observing()) {
        const int x[3] = {x0, x1, x2}, y[3] = {y0, y1, y2}, u[3] = {u0, u1, u2}, v[3] = {v0, v1, v2};
        hd_observe_triangle(x, y, u, v, clut_x, clut_y, texpage);
    }
    gr_table->draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x,
                                            clut_y, texpage, raw);
    gr_triangle_epilogue(x0, y0, x1, y1, x2, y2);
}

extern "C" void gr_draw_flat_rect(int x, int y, int w, int h, uint16_t color) {
    gr_update_skip_field();
    gr_table->draw_flat_rect(x, y, w, h, color);
    gr_rect_epilogue(x, y, w, h);
}

extern "C" void gr_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y,
                                      uint16_t texpage) {
    gr_update_skip_field();
    if (gr_observing()) hd_observe_rect(u, v, u + w, v + h, clut_x, clut_y, texpage);
    gr_table->draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, texpage);
    gr_rect_epilogue(x, y, w, h);
}

extern "C" void gr_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1,
                                             uint16_t clut_x, uint16_t clut_y, uint16_t texpage) {
    gr_update_skip_field();
    if (gr_observing()) hd_observe_rect(u0, v0, u1, v1, clut_x, clut_y, texpage);
    gr_table->draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, texpage);
    gr_rect_epilogue(x, y, w, h);
}

extern "C" void gr_draw_line(int x0, int y0, int x1, int y1, uint16_t color) {
    gr_update_skip_field();
    gr_table->draw_line(x0, y0, x1, y1, color);
    gr_invalidate_box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

extern "C" void gr_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    gr_update_skip_field();
    gr_table->draw_shaded_line(x0, y0, c0, x1, y1, c1);
    gr_invalidate_box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

extern "C" void gr_vram_upload_begin(int x, int y, int w, int h) {
    if (gr_table->vram_upload_open) gr_table->vram_upload_open(1);
    if (!hd()->active()) return;
    if (gr_table->hd_texture_note)
        gr_table->hd_texture_note(2, x, y, w, h, 0, 0);
    else
        hd()->begin_upload(x, y, w, h);
}

static void gr_track_upload(int x, int y, int w, int h, const uint16_t* pixels) {
    if (!hd()->active()) return;
    if (gr_table->hd_texture_note)
        gr_table->hd_texture_note(1, x, y, w, h, 0, 0);
    else
        hd()->track_upload(x, y, w, h, pixels);
}

extern "C" void gr_vram_upload_commit(int x, int y, int w, int h, const uint16_t* pixels) {
    gr_table->vram_transfer_in(x, y, w, h, pixels);
    gr_track_upload(x, y, w, h, pixels);
    if (gr_table->vram_upload_open) gr_table->vram_upload_open(0);
}

extern "C" void gr_vram_transfer_in(int x, int y, int w, int h, const uint16_t* pixels) {
    gr_table->vram_transfer_in(x, y, w, h, pixels);
    gr_track_upload(x, y, w, h, pixels);
}

extern "C" void gr_vram_write(int x, int y, uint16_t pixel) {
    gr_table->vram_write(x, y, pixel);
    if (hd()->active()) gr_hd_invalidate(x, y, 1, 1);
}

namespace {

int32_t sext11(uint32_t v) { return static_cast<int32_t>(v << 21) >> 21; }

// The bounding box of a line segment's two vertices, with the drawing offset that the block's first
// vertex carries (the model hands a polyline over one segment at a time).
void line_box(const SwSourceBlock& b, int* left, int* top, int* right, int* bottom) {
    const int stride = ((b.words[0] >> 24) & 0x10u) != 0 ? 2 : 1;
    const uint32_t end = b.words[1 + stride];
    const int vx = sext11(end & 0xFFFFu) + b.x - sext11(b.words[1] & 0xFFFFu);
    const int vy = sext11(end >> 16) + b.y - sext11(b.words[1] >> 16);
    *left = std::min(b.x, vx), *right = std::max(b.x, vx);
    *top = std::min(b.y, vy), *bottom = std::max(b.y, vy);
}

// A triangle wider than 1023 or taller than 511 pixels is not drawn.
bool triangle_drawn(const int x[3], const int y[3]) {
    return std::max({x[0], x[1], x[2]}) - std::min({x[0], x[1], x[2]}) <= 1023 &&
           std::max({y[0], y[1], y[2]}) - std::min({y[0], y[1], y[2]}) <= 511;
}

}  // namespace

extern "C" int gr_draw_source_triangle(const void* triangle, const void* vertices, const void* colors, int shaded,
                                       int dither, int model_flag, uint32_t model_value, const void* texture,
                                       uint32_t* result) {
    if (gr_number != GR_BACKEND_SOFTWARE || gr_table->scale() != 1) return 0;
    const int32_t* xs = static_cast<const int32_t*>(triangle);
    const int32_t* ys = static_cast<const int32_t*>(vertices);
    const int x[3] = {xs[0], xs[1], xs[2]}, y[3] = {ys[0], ys[1], ys[2]};
    const bool drawn_here = triangle_drawn(x, y);
    if (texture != nullptr && drawn_here && gr_observing()) {
        const SwSourceTexture& t = *static_cast<const SwSourceTexture*>(texture);
        int u[3], v[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = int(t.uv[i] & 0xFF);
            v[i] = int((t.uv[i] >> 8) & 0xFF);
        }
        hd_observe_triangle(x, y, u, v, uint16_t((t.clut & 0x3F) * 16), uint16_t((t.clut >> 6) & 0x1FF), t.page);
    }
    const int drawn = sw_draw_source_triangle(triangle, vertices, colors, shaded, dither, model_flag, model_value,
                                              texture, result);
    if (drawn && drawn_here) gr_triangle_epilogue(x[0], y[0], x[1], y[1], x[2], y[2]);
    return drawn;
}

extern "C" int gr_draw_source_block(const void* block, uint32_t* result) {
    if (gr_number != GR_BACKEND_SOFTWARE || gr_table->scale() != 1) return 0;
    // The block's VRAM changes reach replacement textures as the ordinary commands report them.
    const SwSourceBlock& b = *static_cast<const SwSourceBlock*>(block);
    const uint32_t* w = b.words;
    const uint32_t op = w[0] >> 24;
    if (op == 0x80 && hd()->active()) {
        const int width = int((w[3] & 0x3FF) == 0 ? 1024 : w[3] & 0x3FF);
        const int height = int(((w[3] >> 16) & 0x1FF) == 0 ? 512 : (w[3] >> 16) & 0x1FF);
        const int sx = int(w[1] & 0x3FF), sy = int((w[1] >> 16) & 0x1FF);
        const int dx = int(w[2] & 0x3FF), dy = int((w[2] >> 16) & 0x1FF);
        hd()->begin_copy(sx, sy, dx, dy, width, height);
        const int drawn = sw_draw_source_block(block, result);
        hd()->end_copy();
        return drawn;
    }
    int rect_w = 0, rect_h = 0;
    if (op >= 0x60 && op <= 0x7F) {
        static const int fixed[4] = {0, 1, 8, 16};
        const int size = fixed[(op >> 3) & 3];
        const uint32_t dims = w[(op & 0x04u) != 0 ? 3 : 2];
        rect_w = size != 0 ? size : int(dims & 0x3FF);
        rect_h = size != 0 ? size : int((dims >> 16) & 0x1FF);
        if ((op & 0x04u) != 0 && gr_observing()) {
            const int u = int(w[2] & 0xFF), v = int((w[2] >> 8) & 0xFF), clut = int(w[2] >> 16);
            hd_observe_rect(u, v, u + rect_w, v + rect_h, (clut & 0x3F) * 16, (clut >> 6) & 0x1FF,
                            uint16_t(b.draw_mode & 0x1FFu));
        }
    }
    const int drawn = sw_draw_source_block(block, result);
    if (!drawn || !hd()->active()) return drawn;
    if (op == 0x02) {
        const int x = int(w[1] & 0x3F0), y = int((w[1] >> 16) & 0x1FF);
        const int width = int(((w[2] & 0x3FF) + 15) & 0x7F0), height = int((w[2] >> 16) & 0x1FF);
        if (width > 0 && height > 0) gr_hd_invalidate(x, y, width, height);
    } else if (op >= 0x60 && op <= 0x7F) {
        gr_rect_epilogue(b.x, b.y, rect_w, rect_h);
    } else if (op >= 0x40 && op <= 0x5F) {
        int left = 0, top = 0, right = 0, bottom = 0;
        line_box(b, &left, &top, &right, &bottom);
        if (right - left <= 1023 && bottom - top <= 511) gr_invalidate_box(left, top, right, bottom);
    }
    return drawn;
}

extern "C" void gr_source_texture_control(int operation, uint32_t value) { sw_source_texture_control(operation, value); }
