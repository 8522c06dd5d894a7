// Line commands 40h-47h and 50h-57h (single segments; polylines are drawn by the intake).
#include <algorithm>
#include <cstdlib>

#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_state.h"

// A full-height black vertical line at the display centre: drawn outside the widescreen target.
static bool line_centre_divider(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color24) {
    int32_t vx = 0, vw = 0;
    if (x0 != x1 || color24 != 0 || !gpu_ws_native_wide_active() ||
        !gpu_ws()->local_viewport_layout(&vx, &vw, nullptr, nullptr))
        return false;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    int32_t centre = static_cast<int32_t>(info.x + info.width / 2);
    int32_t ox = g_gpu.draw_offset_x, oy = g_gpu.draw_offset_y;
    if (!(x0 + ox >= centre - 1 && centre + 1 >= x0 + ox + 1 && std::min(y0, y1) < 1 &&
          std::max(y0, y1) + 1 >= static_cast<int32_t>(info.height)))
        return false;
    gr_wide_disable_target();
    gr_set_semi_transparency(0, static_cast<int>(g_gpu.semi_transparency));
    gr_draw_line(x0 + ox, y0 + oy, x0 + ox, y1 + oy, 0);
    gpu_ws()->nw_sync_target();
    return true;
}

void gp0_line(uint32_t op) {
    const uint32_t* w = g_gpu.gp0_cmd_buf;
    bool shaded = op & 0x10, semi = op & 0x02;
    int32_t x[2], y[2];
    parse_vertex(w[1], &x[0], &y[0]);
    parse_vertex(w[shaded ? 3 : 2], &x[1], &y[1]);
    uint16_t c0 = gpu_color15(w[0]), c1 = shaded ? gpu_color15(w[2]) : c0;
    if (std::abs(x[1] - x[0]) > 1023 || std::abs(y[1] - y[0]) > 511) return;
    if (!shaded && !semi && line_centre_divider(x[0], y[0], x[1], y[1], w[0] & 0xFFFFFF)) return;
    gpu_ws()->nw_hud_shift_vertices(x, 2);
    for (int i = 0; i < 2; i++) {
        x[i] += g_gpu.draw_offset_x;
        y[i] += g_gpu.draw_offset_y;
    }
    if (draw_area_out_bbox(x, y, 2)) return;
    gr_set_semi_transparency(semi ? 1 : 0, static_cast<int>(g_gpu.semi_transparency));
    if (shaded)
        gr_draw_shaded_line(x[0], y[0], c0, x[1], y[1], c1);
    else
        gr_draw_line(x[0], y[0], x[1], y[1], c0);
}
