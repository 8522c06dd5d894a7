// Display read-backs, the wide-aspect fit and the scale report of the OpenGL renderer.
#pragma once

#include <cstdint>

// The scale report: 21 32-bit fields in this order.
struct GlScaleInfo {
    int32_t requested_scale;
    int32_t internal_scale;  // 0 while the renderer is not active
    int32_t largest_scale;
    int32_t gpu_limit;
    int32_t clamp_reasons;
    int32_t surface_retries;
    int32_t budget_mib;
    int32_t surface_width, surface_height;
    int32_t window_width, window_height;
    int32_t surface_scale;
    int32_t hires_window;
    int32_t tile_x0, tile_width, tile_out_width, tile_height;
    int32_t tile_allocations;
    int32_t tile_count;
    int32_t tiles_mib;
    int32_t dynres_ceiling;
};
static_assert(sizeof(GlScaleInfo) == 84);

// The scaled picture of a VRAM area as 32-bit BGRA pixels (alpha 0xFF); the count written, 0 refused.
int gl_read_display_argb(int x, int y, int width, int height, uint32_t* dst, int stride, int64_t capacity,
                         int* out_w, int* out_h);

extern "C" {

int gl_renderer_read_display_hires(int x, int y, int width, int height, uint32_t* dst, int64_t capacity, int* out_w,
                                   int* out_h);
int gl_renderer_capture_display_hires(uint32_t* dst, int stride, int x, int y, int width, int height);
// Narrows the display aspect (p:q) to what the widest possible wide surface can show; 1 when changed.
int gl_renderer_fit_wide_aspect(int native_width, int* p, int* q);
int gl_renderer_scale_info(GlScaleInfo* record);

}  // extern "C"
