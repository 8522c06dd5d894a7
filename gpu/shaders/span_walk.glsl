// The console's triangle walk for one pixel, as the software rasteriser steps it: the long and short
// edge of the row, and the row's positions along them. Colours spread with the same float
// operations give the same pixels. Both renderers compile this one text after their own
// `div_rn` (a / b correctly rounded to float), `edge_x` (x of an edge on a row, from 32.32 steps
// rounded away from zero) and `SPAN_EXACT` (`precise` where the compiler has it); it keeps to
// GLSL 330 for the OpenGL renderer.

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
    int lower = p[1].y < p[0].y ? 1 : 0;
    int upper = 1 - lower;
    r.top = p[2].y < p[lower].y ? 2 : lower;
    int other = r.top == 2 ? lower : 2;
    r.bot = p[other].y < p[upper].y ? upper : other;
    r.mid = r.bot == upper ? other : upper;
    ivec2 t = p[r.top], m = p[r.mid], b = p[r.bot];
    r.xl = edge_x(t.x, t.y, b.x, b.y, y);
    bool on_upper = y < m.y;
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
    SpanRow r = span_row(p, y);
    ivec3 ch[3] = ivec3[3](rgb24(c[0]), rgb24(c[1]), rgb24(c[2]));
    SPAN_EXACT ivec3 long_c = ch[r.top] + ivec3(vec3(ch[r.bot] - ch[r.top]) * r.q);
    SPAN_EXACT ivec3 short_c = ch[r.seg_start] + ivec3(vec3(ch[r.seg_end] - ch[r.seg_start]) * r.s);
    ivec3 lc = r.xs < r.xl ? short_c : long_c;
    ivec3 rc = r.xs < r.xl ? long_c : short_c;
    float t = div_rn(x - r.left, max(r.right - r.left, 1));
    SPAN_EXACT ivec3 out_c = lc + ivec3(vec3(rc - lc) * t);
    return clamp(out_c, ivec3(0), ivec3(255));
}

// Modulation colour of a shaded textured triangle at pixel (x, y): float colours along the edges
// and the span, truncated at the end.
ivec3 shaded_at(ivec2 p[3], int c[3], int x, int y) {
    SpanRow r = span_row(p, y);
    vec3 a[3] = vec3[3](vec3(rgb24(c[0])), vec3(rgb24(c[1])), vec3(rgb24(c[2])));
    SPAN_EXACT vec3 long_a = a[r.top] + (a[r.bot] - a[r.top]) * r.q;
    SPAN_EXACT vec3 short_a = a[r.seg_start] + (a[r.seg_end] - a[r.seg_start]) * r.s;
    vec3 la = r.xs < r.xl ? short_a : long_a;
    vec3 ra = r.xs < r.xl ? long_a : short_a;
    float t = r.xs == r.xl ? float(x - r.left) : div_rn(x - r.left, r.right - r.left);
    SPAN_EXACT vec3 v = la + (ra - la) * t;
    return clamp(ivec3(v), ivec3(0), ivec3(255));
}
