// Software rasteriser triangle rows: vertex order, edge stepping, the fill rule and each row's span.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gpu/software/sw_internal.h"

// One edge in 32.32 fixed point, stepped per row from its upper end.
struct Edge {
    int64_t x;
    int64_t step;
    int32_t ya;
};

inline Edge make_edge(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    Edge e;
    e.ya = ya;
    e.x = static_cast<int64_t>(xa) * 4294967296LL + 0xFFFFF800LL;
    const int64_t dy = yb - ya;
    if (dy == 0) {
        e.step = 0;
    } else {
        const int64_t d = static_cast<int64_t>(xb - xa) * 4294967296LL;
        // The quotient is rounded away from zero.
        e.step = d / dy;
        if (d % dy != 0) e.step += xb < xa ? -1 : 1;
    }
    return e;
}

// The edge's 32.32 position on row y.
inline int64_t edge_at(const Edge& e, int32_t y) { return e.x + e.step * static_cast<int64_t>(y - e.ya); }

// Vertex order of one triangle: top, middle and bottom vertex indices and their rows.
struct TriOrder {
    int top, mid, bot;
    int32_t y_top, y_mid, y_bot;
};

inline TriOrder order_vertices(const int32_t ys[3]) {
    const int lower = ys[1] < ys[0] ? 1 : 0;
    const int upper = 1 - lower;
    TriOrder o;
    o.top = ys[2] < ys[lower] ? 2 : lower;
    const int other = o.top == 2 ? lower : 2;
    o.bot = ys[other] < ys[upper] ? upper : other;
    o.mid = o.bot == upper ? other : upper;
    o.y_top = ys[o.top];
    o.y_mid = ys[o.mid];
    o.y_bot = ys[o.bot];
    return o;
}

// What a span shader learns about its row.
struct Row {
    int32_t y;
    int32_t xl, xs;     // long and short edge x
    int32_t left;       // min(xl, xs)
    int32_t right;      // max(xl, xs)
    float q;            // position along the long edge
    float s;            // position along the current short-edge segment
    bool upper;         // the short edge is the top-to-middle segment
    int seg_start, seg_end;  // vertex indices of the current short-edge segment
};

// Steps the edges of the triangle (o its vertex order, y_bot > y_top) over the rows of t and hands
// every non-empty clipped span [x0, x1) to span(row, pixels of the row, x0, x1), which returns
// whether it wrote a pixel; marks such VRAM rows. q, s and the segment are only filled in with
// kInterpolates. Both a span's right edge and the bottom row stay undrawn.
template <bool kInterpolates, class Span>
[[gnu::always_inline]] inline void sw_walk_rows(const RasterTarget& target, const int32_t xs[3], const TriOrder& order,
                                                Span&& span) {
    // Local copies: the spans' vector stores may alias anything reached through a pointer, which
    // would load these again on every row.
    const RasterTarget t = target;
    const TriOrder o = order;
    const Edge long_edge = make_edge(xs[o.top], o.y_top, xs[o.bot], o.y_bot);
    const Edge upper_edge = make_edge(xs[o.top], o.y_top, xs[o.mid], o.y_mid);
    const Edge lower_edge = make_edge(xs[o.mid], o.y_mid, xs[o.bot], o.y_bot);
    const int32_t y_first = std::max({o.y_top, t.clip_y1, 0});
    const int32_t y_last = std::min({o.y_bot - 1, t.clip_y2, t.height - 1});
    const int32_t cx0 = std::max(t.clip_x1, 0);
    const int32_t cx1 = std::min(t.clip_x2 + 1, t.width);
    const bool mark = sw_marks_rows(t);
    const float long_h = static_cast<float>(o.y_bot - o.y_top);
    // The rows above the middle vertex take the upper short edge, the rest the lower one.
    for (int lower = 0; lower < 2; lower++) {
        const Edge& short_edge = lower ? lower_edge : upper_edge;
        const int32_t y_begin = lower ? std::max(y_first, o.y_mid) : y_first;
        const int32_t y_end = lower ? y_last : std::min(y_last, o.y_mid - 1);
        const int32_t seg_top = lower ? o.y_mid : o.y_top;
        const float seg_h = static_cast<float>(std::max(lower ? o.y_bot - o.y_mid : o.y_mid - o.y_top, 1));
        // The edges are stepped by addition from the segment's first row: the same sums as edge_at
        // on every row.
        int64_t long_x = edge_at(long_edge, y_begin);
        int64_t short_x = edge_at(short_edge, y_begin);
        for (int32_t y = y_begin; y <= y_end; y++, long_x += long_edge.step, short_x += short_edge.step) {
            if (!sw_row_drawn(t, y)) continue;
            Row r;
            r.y = y;
            r.upper = !lower;
            r.xl = static_cast<int32_t>(long_x >> 32);
            r.xs = static_cast<int32_t>(short_x >> 32);
            r.left = std::min(r.xl, r.xs);
            r.right = std::max(r.xl, r.xs);
            const int32_t x0 = std::max(r.left, cx0);
            const int32_t x1 = std::min(r.right, cx1);
            if (x0 >= x1) continue;
            if constexpr (kInterpolates) {
                r.q = static_cast<float>(y - o.y_top) / long_h;
                r.s = static_cast<float>(y - seg_top) / seg_h;
                r.seg_start = lower ? o.mid : o.top;
                r.seg_end = lower ? o.bot : o.mid;
            }
            uint16_t* row = t.pixels + static_cast<int64_t>(y) * t.width;
            if (span(r, row, x0, x1) && mark) gpu_vram_dirty_mark_row_impl(static_cast<uint32_t>(y));
        }
    }
}
