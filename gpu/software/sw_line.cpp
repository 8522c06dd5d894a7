// Software rasteriser lines: flat and shaded lines stepped point by point into VRAM, the scaled copy
// and the selected wide buffer.
#include <cstdlib>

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

// Steps from (x0, y0) to (x1, y1), both ends included, calling point(k, x, y) for the k-th point.
template <class Point>
void walk(int x0, int y0, int x1, int y1, Point point) {
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx - dy;
    int x = x0, y = y0;
    for (int k = 0;; k++) {
        point(k, x, y);
        if (x == x1 && y == y1) return;
        const int e2 = 2 * err;
        if (e2 >= -dy) {
            err -= dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace

extern "C" void sw_draw_line(int x0, int y0, int x1, int y1, uint16_t color) {
    const LineTargets lt = line_targets();
    color &= 0x7FFF;
    walk(x0, y0, x1, y1, [&](int, int x, int y) { plot(lt, x, y, color); });
}

extern "C" void sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    const LineTargets lt = line_targets();
    int n = std::abs(x1 - x0) > std::abs(y1 - y0) ? std::abs(x1 - x0) : std::abs(y1 - y0);
    if (n < 1) n = 1;
    const int r0 = c0 & 31, g0 = (c0 >> 5) & 31, b0 = (c0 >> 10) & 31;
    const int dr = (c1 & 31) - r0, dg = ((c1 >> 5) & 31) - g0, db = ((c1 >> 10) & 31) - b0;
    walk(x0, y0, x1, y1, [&](int k, int x, int y) {
        const int r = r0 + k * dr / n, g = g0 + k * dg / n, b = b0 + k * db / n;
        plot(lt, x, y, static_cast<uint16_t>(r | (g << 5) | (b << 10)));
    });
}
