// The borders that a generated frame's placed views uncovered, filled from the newest real picture.
#include "gpu/opengl/framegen/fg_edge_fill.h"

#include <algorithm>
#include <cmath>

#include "gpu/opengl/framegen/fg_blit.h"

namespace {

int thickness(float gap, int limit) { return std::min(int(std::ceil(gap)) + 1, limit); }

}  // namespace

int fg_edge_strips(const float area[4], const float gaps[4], const FgCaptureSlot& reference, int wide_width,
                   int wide_margin, FgStrip out[4]) {
    const bool wide = wide_width > 0;
    const int shift = wide ? wide_margin : 0;
    const int x0 = std::max(int(std::floor(area[0])) + shift, 0) + (wide ? 0 : reference.display_x);
    const int x1 = std::min(int(std::ceil(area[2])) + 1 + shift, wide ? wide_width : reference.display_w) +
                   (wide ? 0 : reference.display_x);
    const int top = std::max(reference.display_y, 0), bottom = std::min(reference.display_y + reference.display_h, 512);
    const int y0 = std::max(reference.display_y + int(std::trunc(area[1])), top);
    const int y1 = std::min(reference.display_y + int(std::trunc(area[3])) + 1, bottom);
    if (x1 <= x0 || y1 <= y0) return 0;
    const int w = x1 - x0, h = y1 - y0;
    int n = 0;
    if (gaps[0] > 0.0f) out[n++] = {x0, y0, thickness(gaps[0], w), h};
    if (gaps[2] > 0.0f) {
        const int t = thickness(gaps[2], w);
        out[n++] = {x1 - t, y0, t, h};
    }
    if (gaps[1] > 0.0f) out[n++] = {x0, y0, w, thickness(gaps[1], h)};
    if (gaps[3] > 0.0f) {
        const int t = thickness(gaps[3], h);
        out[n++] = {x0, y1 - t, w, t};
    }
    return n;
}

void fg_edge_fill(const FgCamFit& fit, const FgEdgeGaps& gaps, const FgCaptureSlot& reference,
                  const FgCaptureSlot& newer, GLuint source, GLuint target, int scale, int wide_width,
                  int wide_margin) {
    const int row_shift = std::max(newer.display_y, 0) - std::max(reference.display_y, 0);
    for (uint32_t v = 0; v < fit.view_count && v < 4; ++v) {
        FgStrip strips[4];
        const int n = fg_edge_strips(fit.views[v].area, gaps.gap[v], reference, wide_width, wide_margin, strips);
        for (int i = 0; i < n; ++i) {
            const FgStrip& s = strips[i];
            fg_blit2(source, target, s.x * scale, (s.y + row_shift) * scale, s.x * scale, s.y * scale, s.w * scale,
                     s.h * scale);
        }
    }
}
