// The console's triangle walk for one pixel, as the software rasteriser steps it: rows from 32.32
// edges rounded away from zero, the long and short edge of the row, and the row's positions along
// them. Colours spread with the same float operations give the same pixels.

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

struct SpanRow {
    int top, mid, bot;
    int xl, xs;               // long and short edge x
    int left, right;
    float q;                  // position along the long edge
    float s;                  // position along the current short-edge segment
    int seg_start, seg_end;   // vertices of the current short-edge segment
};

SpanRow span_row(ivec2 p[3], int y) {
    SpanRow r;
    const int lower = p[1].y < p[0].y ? 1 : 0;
    const int upper = 1 - lower;
    r.top = p[2].y < p[lower].y ? 2 : lower;
    const int other = r.top == 2 ? lower : 2;
    r.bot = p[other].y < p[upper].y ? upper : other;
    r.mid = r.bot == upper ? other : upper;
    const ivec2 t = p[r.top], m = p[r.mid], b = p[r.bot];
    r.xl = edge_x(t.x, t.y, b.x, b.y, y);
    const bool on_upper = y < m.y;
    r.xs = on_upper ? edge_x(t.x, t.y, m.x, m.y, y) : edge_x(m.x, m.y, b.x, b.y, y);
    r.left = min(r.xl, r.xs);
    r.right = max(r.xl, r.xs);
    r.q = div_rn(y - t.y, b.y - t.y);
    if (on_upper) {
        r.s = div_rn(y - t.y, max(m.y - t.y, 1));
        r.seg_start = r.top;
        r.seg_end = r.mid;
    } else {
        r.s = div_rn(y - m.y, max(b.y - m.y, 1));
        r.seg_start = r.mid;
        r.seg_end = r.bot;
    }
    return r;
}

ivec3 rgb24(int c) { return ivec3(c & 255, (c >> 8) & 255, (c >> 16) & 255); }

// Gouraud colour of pixel (x, y): integer colours along the edges, then along the span.
ivec3 gouraud_at(ivec2 p[3], int c[3], int x, int y) {
    const SpanRow r = span_row(p, y);
    ivec3 ch[3] = ivec3[3](rgb24(c[0]), rgb24(c[1]), rgb24(c[2]));
    precise ivec3 long_c = ch[r.top] + ivec3(vec3(ch[r.bot] - ch[r.top]) * r.q);
    precise ivec3 short_c = ch[r.seg_start] + ivec3(vec3(ch[r.seg_end] - ch[r.seg_start]) * r.s);
    const ivec3 lc = r.xs < r.xl ? short_c : long_c;
    const ivec3 rc = r.xs < r.xl ? long_c : short_c;
    const float t = div_rn(x - r.left, max(r.right - r.left, 1));
    precise ivec3 out_c = lc + ivec3(vec3(rc - lc) * t);
    return clamp(out_c, ivec3(0), ivec3(255));
}

// Modulation colour of a shaded textured triangle at pixel (x, y): float colours along the edges
// and the span, truncated at the end.
ivec3 shaded_at(ivec2 p[3], int c[3], int x, int y) {
    const SpanRow r = span_row(p, y);
    vec3 a[3] = vec3[3](vec3(rgb24(c[0])), vec3(rgb24(c[1])), vec3(rgb24(c[2])));
    precise vec3 long_a = a[r.top] + (a[r.bot] - a[r.top]) * r.q;
    precise vec3 short_a = a[r.seg_start] + (a[r.seg_end] - a[r.seg_start]) * r.s;
    const vec3 la = r.xs < r.xl ? short_a : long_a;
    const vec3 ra = r.xs < r.xl ? long_a : short_a;
    const float t = r.xs == r.xl ? float(x - r.left) : div_rn(x - r.left, r.right - r.left);
    precise vec3 v = la + (ra - la) * t;
    return clamp(ivec3(v), ivec3(0), ivec3(255));
}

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
