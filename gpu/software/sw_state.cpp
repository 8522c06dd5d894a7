// Software renderer state: setters, the scaled copy and faithful authority.
#include <cstdlib>

#include "gpu/gpu_registers.h"
#include "gpu/software/sw_internal.h"

extern "C" {
int g_ws_bd_stretch_on = 1;
int g_ws_bd_stretch_pct = 0;
}

SwState sw_state;

RasterTarget sw_target_vram(void) {
    const SwState& s = sw_state;
    return RasterTarget{s.vram, 1024, 512, 1, gpu_raster_skipped_row(), s.area_x1, s.area_y1, s.area_x2, s.area_y2};
}

RasterTarget sw_target_scaled(void) {
    const SwState& s = sw_state;
    const int k = s.scale;
    return RasterTarget{s.scaled,
                        s.scaled_width,
                        s.scaled_height,
                        k,
                        gpu_raster_skipped_row(),
                        k * s.area_x1,
                        k * s.area_y1,
                        k * s.area_x2 + k - 1,
                        k * s.area_y2 + k - 1};
}

void sw_disarm_triangle(void) {
    sw_state.precise_armed = 0;
    sw_state.perspective_armed = 0;
}

int32_t sw_scale_precise(int32_t s, int32_t value) {
    int64_t p = static_cast<int64_t>(s) * value;
    if (p >= 0) return static_cast<int32_t>((p + 32768) >> 16);
    return static_cast<int32_t>(-((32768 - p) >> 16));
}

int sw_exact_only = 0;

extern "C" void sw_set_exact_only(int on) { sw_exact_only = on != 0; }

extern "C" void sw_renderer_init(uint16_t* vram) {
    SwState& s = sw_state;
    s.change_counter++;
    s.vram = vram;
    s.area_x1 = 0;
    s.area_y1 = 0;
    s.area_x2 = 1023;
    s.area_y2 = 511;
    s.check_mask = 0;
    s.set_mask = 0;
    s.semi = 0;
    s.semi_mode = 0;
    s.raw_texture = 0;
    s.filter_requested = 0;
    s.filter_on = 0;
    s.tw_mask_x = s.tw_mask_y = s.tw_offset_x = s.tw_offset_y = 0;
    s.mod_r = s.mod_g = s.mod_b = 128;
}

extern "C" void sw_renderer_rebind_vram(uint16_t* vram) {
    sw_state.change_counter++;
    sw_state.vram = vram;
}

extern "C" void sw_renderer_set_scale(int scale) {
    SwState& s = sw_state;
    s.change_counter++;
    std::free(s.scaled);
    s.scaled = nullptr;
    sw_wide_free_buffers();
    s.scale = scale < 2 ? 1 : (scale > 4 ? 4 : scale);
    if (s.scale >= 2) {
        const size_t pixels = static_cast<size_t>(1024 * s.scale) * static_cast<size_t>(512 * s.scale);
        s.scaled = static_cast<uint16_t*>(std::calloc(pixels, sizeof(uint16_t)));
        if (!s.scaled) s.scale = 1;
    }
    s.scaled_width = 1024 * s.scale;
    s.scaled_height = 512 * s.scale;
}

extern "C" int sw_renderer_scale(void) { return sw_state.scale; }

extern "C" void sw_set_texture_filter(int on) {
    sw_state.filter_requested = on != 0;
    sw_state.filter_on = sw_state.faithful ? 0 : sw_state.filter_requested;
}

extern "C" int sw_texture_filter(void) { return sw_state.filter_on; }

extern "C" void sw_set_semi_transparency(int on, int mode) {
    sw_state.semi = on != 0;
    sw_state.semi_mode = mode & 3;
}

extern "C" void sw_set_mask_bits(int set_mask, int check_mask) {
    sw_state.set_mask = set_mask != 0;
    sw_state.check_mask = check_mask != 0;
}

extern "C" void sw_set_texture_window(uint32_t word) {
    sw_state.tw_mask_x = static_cast<uint8_t>(word & 31);
    sw_state.tw_mask_y = static_cast<uint8_t>((word >> 5) & 31);
    sw_state.tw_offset_x = static_cast<uint8_t>((word >> 10) & 31);
    sw_state.tw_offset_y = static_cast<uint8_t>((word >> 15) & 31);
}

extern "C" void sw_set_color_modulation(int r, int g, int b, int raw) {
    sw_state.mod_r = static_cast<uint8_t>(r);
    sw_state.mod_g = static_cast<uint8_t>(g);
    sw_state.mod_b = static_cast<uint8_t>(b);
    sw_state.raw_texture = raw;
}

extern "C" void sw_set_precise_triangle(int enable, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                        int32_t y2) {
    SwState& s = sw_state;
    s.precise_armed = enable && !s.faithful;
    s.precise_x[0] = x0;
    s.precise_y[0] = y0;
    s.precise_x[1] = x1;
    s.precise_y[1] = y1;
    s.precise_x[2] = x2;
    s.precise_y[2] = y2;
}

extern "C" void sw_set_perspective_triangle(int enable, float w0, float w1, float w2) {
    SwState& s = sw_state;
    const bool valid = enable && w0 > 0.0f && w1 > 0.0f && w2 > 0.0f;
    s.perspective_armed = valid && !s.faithful;
    s.perspective_w[0] = w0;
    s.perspective_w[1] = w1;
    s.perspective_w[2] = w2;
    if (valid) s.perspective_count++;
}

extern "C" uint32_t sw_perspective_triangle_count(void) { return sw_state.perspective_count; }

static int sw_clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

extern "C" void sw_set_draw_area(int x1, int y1, int x2, int y2) {
    sw_state.area_x1 = sw_clamp(x1, 1023);
    sw_state.area_y1 = sw_clamp(y1, 511);
    sw_state.area_x2 = sw_clamp(x2, 1023);
    sw_state.area_y2 = sw_clamp(y2, 511);
}

extern "C" void sw_get_draw_area(int* x1, int* y1, int* x2, int* y2) {
    if (x1) *x1 = sw_state.area_x1;
    if (y1) *y1 = sw_state.area_y1;
    if (x2) *x2 = sw_state.area_x2;
    if (y2) *y2 = sw_state.area_y2;
}

// The coordinates that reach the draw operations already include the offset.
extern "C" void sw_set_draw_offset(int, int) {}

extern "C" void sw_set_faithful_authority(int on) {
    SwState& s = sw_state;
    s.faithful = on != 0;
    if (s.faithful) {
        s.filter_on = 0;
        sw_disarm_triangle();
    } else {
        s.filter_on = s.filter_requested;
    }
}

extern "C" int sw_faithful_authority(void) { return sw_state.faithful; }
