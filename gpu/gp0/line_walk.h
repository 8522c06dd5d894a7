// The console's line, shared by every renderer so that their lines match: the points from one end
// to the other, and the colours of a shaded line.
#pragma once

#include <cstdint>
#include <cstdlib>

// Steps from (x0, y0) to (x1, y1), both ends included, calling point(k, x, y) for the k-th point.
template <class Point>
void line_walk(int x0, int y0, int x1, int y1, Point point) {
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

// The 15-bit colours of a shaded line from c0 at (x0, y0) to c1 at (x1, y1): each channel moves
// k / n of the way at point k, n being the longer side (at least 1).
struct LineShade {
    int n, r0, g0, b0, dr, dg, db;

    LineShade(int x0, int y0, int x1, int y1, uint16_t c0, uint16_t c1) {
        const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
        n = dx > dy ? dx : dy;
        if (n < 1) n = 1;
        r0 = c0 & 31;
        g0 = (c0 >> 5) & 31;
        b0 = (c0 >> 10) & 31;
        dr = (c1 & 31) - r0;
        dg = ((c1 >> 5) & 31) - g0;
        db = ((c1 >> 10) & 31) - b0;
    }
    uint16_t at(int k) const {
        const int r = r0 + k * dr / n, g = g0 + k * dg / n, b = b0 + k * db / n;
        return static_cast<uint16_t>(r | (g << 5) | (b << 10));
    }
};
