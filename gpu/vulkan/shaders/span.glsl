// The Vulkan renderer's steps of the console's triangle walk, with 64-bit integers: the correctly
// rounded division and the 32.32 edges rounded away from zero; then the walk itself and the plane
// of an integer attribute.
#define SPAN_EXACT precise

// a / b correctly rounded to float, for 0 <= a < 2^24 and 0 < b.
float div_rn(int a, int b) {
    if (a == 0) return 0.0;
    const int k = 25 + findMSB(b) - findMSB(a);
    const uint64_t n = uint64_t(a) << k;
    const uint64_t q = n / uint64_t(b);
    const bool sticky = q * uint64_t(b) != n;
    const int sh = q >= (uint64_t(1) << 25) ? 2 : 1;
    uint64_t mant = q >> sh;
    const uint64_t rest = q & ((uint64_t(1) << sh) - 1ul);
    const uint64_t half_way = uint64_t(1) << (sh - 1);
    if (rest > half_way || (rest == half_way && (sticky || (mant & 1ul) != 0ul))) mant += 1ul;
    return ldexp(float(mant), sh - k);
}

// x of the edge from (xa, ya) to (xb, yb), yb > ya, on row y.
int edge_x(int xa, int ya, int xb, int yb, int y) {
    const int64_t start = int64_t(xa) * 4294967296l + 4294965248l;
    const int dy = yb - ya;
    int64_t step = 0l;
    if (dy != 0) {
        const int64_t d = int64_t(abs(xb - xa)) * 4294967296l;
        step = d / int64_t(dy);
        if (step * int64_t(dy) != d) step += 1l;
        if (xb < xa) step = -step;
    }
    return int((start + step * int64_t(y - ya)) >> 32);
}

#include "span_walk.glsl"

// floor(plane value) of an integer attribute over the triangle at pixel (x, y): the plane through
// the three vertices anchored at the first, kept as an exact fraction.
int plane_at(ivec2 p[3], ivec3 a, int x, int y) {
    const int64_t ex1 = p[1].x - p[0].x, ey1 = p[1].y - p[0].y;
    const int64_t ex2 = p[2].x - p[0].x, ey2 = p[2].y - p[0].y;
    const int64_t dt1 = a.y - a.x, dt2 = a.z - a.x;
    int64_t d = ex1 * ey2 - ex2 * ey1;
    int64_t dx = dt1 * ey2 - dt2 * ey1;
    int64_t dy = dt2 * ex1 - dt1 * ex2;
    if (d < 0l) {
        d = -d;
        dx = -dx;
        dy = -dy;
    }
    if (d == 0l) return a.x;
    const int64_t n = int64_t(a.x) * d + dx * int64_t(x - p[0].x) + dy * int64_t(y - p[0].y);
    const int64_t q = n >= 0l ? n / d : -((-n + d - 1l) / d);
    return int(q);
}
