// GpuState instance and the register queries that only read it.
#include "gpu/gpu_state.h"

#include "gpu/gpu_registers.h"

GpuState g_gpu;

extern "C" int gpu_video_standard_is_pal(void) { return static_cast<int>(g_gpu.video_mode & 1); }
extern "C" int gpu_display_is_interlaced(void) { return static_cast<int>(g_gpu.vertical_interlace & 1); }

extern "C" int gpu_raster_skipped_row(void) {
    if (g_gpu.draw_to_display == 0 && g_gpu.vres && g_gpu.vertical_interlace)
        return static_cast<int>((g_gpu.display_area_y + g_gpu.lcf) & 1);
    return -1;
}

extern "C" void gpu_observer_video_state(uint32_t* out) {
    out[0] = g_gpu.hres1 | g_gpu.vres << 2 | g_gpu.video_mode << 3 | g_gpu.display_depth << 4 |
             g_gpu.vertical_interlace << 5 | g_gpu.hres2 << 6;
    out[1] = g_gpu.v_display_y1;
    out[2] = g_gpu.v_display_y2;
    out[3] = g_gpu.interlace_field;
    out[4] = g_gpu.lcf;
}

extern "C" void gpu_get_crtc_debug(uint32_t* x1, uint32_t* x2, uint32_t* y1, uint32_t* y2, uint32_t* hres1,
                                   uint32_t* hres2) {
    if (x1) *x1 = g_gpu.h_display_x1;
    if (x2) *x2 = g_gpu.h_display_x2;
    if (y1) *y1 = g_gpu.v_display_y1;
    if (y2) *y2 = g_gpu.v_display_y2;
    if (hres1) *hres1 = g_gpu.hres1;
    if (hres2) *hres2 = g_gpu.hres2;
}

extern "C" void gpu_get_draw_area(int32_t* out) {
    out[0] = g_gpu.draw_area_left;
    out[1] = g_gpu.draw_area_top;
    out[2] = g_gpu.draw_area_right;
    out[3] = g_gpu.draw_area_bottom;
    out[4] = g_gpu.draw_offset_x;
    out[5] = g_gpu.draw_offset_y;
}
