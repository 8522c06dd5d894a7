// Software rasteriser lines: flat and shaded lines stepped point by point into VRAM, the scaled copy
// and the selected wide buffer.
#include "gpu/gp0/line_walk.h"
#include "gpu/software/sw_internal.h"

namespace {

// Writes one line point as an s x s block of the scaled copy or the wide buffer, clipped to the
// target.
void hr_put_block_opaque(const RasterTarget& t, int x, int y, uint16_t color) {
    SwState& s = sw_state;
    s.change_counter++;
    const PixelOps ops = sw_pixel_ops();
    const int k = t.scale;
    for (int r = k * y; r < k * y + k; r++) {
        if (r > t.clip_y2 || r < t.clip_y1 || r < 0 || r >= t.height || !sw_row_drawn(t, r)) continue;
        uint16_t* row = t.pixels + static_cast<int64_t>(r) * t.width;
        for (int q = k * x; q < k * x + k; q++)
            if (q >= 0 && q < t.width && q >= t.clip_x1 && q <= t.clip_x2) sw_put_color(ops, row + q, color);
    }
}

struct LineTargets {
    RasterTarget vram;
    RasterTarget scaled;
    RasterTarget wide;
    bool has_scaled;
    bool has_wide;
    int32_t wide_shift;  // wide column of VRAM column 0, before the scale
    bool mark;
};

void plot(const LineTargets& lt, int x, int y, uint16_t color) {
    const RasterTarget& t = lt.vram;
    const PixelOps ops = sw_pixel_ops();
    if (x >= 0 && x <= 1023 && y >= 0 && y <= 511 && sw_row_drawn(t, y) && x >= t.clip_x1 && x <= t.clip_x2 &&
        y >= t.clip_y1 && y <= t.clip_y2) {
        if (sw_put_color(ops, t.pixels + y * 1024 + x, color) && lt.mark)
            gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(y));
    }
    if (lt.has_scaled) hr_put_block_opaque(lt.scaled, x, y, color);
    if (lt.has_wide) hr_put_block_opaque(lt.wide, x + lt.wide_shift, y, color);
}

LineTargets line_targets(void) {
    SwState& s = sw_state;
    s.change_counter++;
    LineTargets lt;
    lt.vram = sw_target_vram();
    lt.has_scaled = s.scaled != nullptr;
    if (lt.has_scaled) lt.scaled = sw_target_scaled();
    lt.has_wide = s.wide_selected != nullptr;
    if (lt.has_wide) lt.wide = sw_target_wide();
    lt.wide_shift = sw_wide_column(0);
    lt.mark = sw_marks_rows(lt.vram);
    return lt;
}

}  // namespace

extern "C" void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t color) {
    const LineTargets lt = line_targets();
    color &= 0x7FFF;
    line_walk(x0, y0, x1, y1, [&](int, int x, int y) { plot(lt, x, y, color); });
}

extern "C" void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    const LineTargets lt = line_targets();
    const LineShade shade(x0, y0, x1, y1, c0, c1);
    line_walk(x0, y0, x1, y1, [&](int k, int x, int y) { plot(lt, x, y, shade.at(k)); });
}
