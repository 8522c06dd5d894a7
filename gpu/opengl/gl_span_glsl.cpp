// GLSL 330 text of the console's triangle walk: the same pixels as the software rasteriser's
// 64-bit edge steps and float colours, with 32-bit integers only.
#include "gpu/opengl/gl_span_glsl.h"

const char kGlSpanExtensions[] = "#extension GL_ARB_gpu_shader5 : enable\n";

const char kGlSpanGlsl[] = R"GLSL(
#ifdef GL_ARB_gpu_shader5
#define SPAN_EXACT precise
#else
#define SPAN_EXACT
#endif

int span_msb(uint v) {
    int n = -1;
    while (v != 0u) {
        v >>= 1;
        ++n;
    }
    return n;
}

// a / b correctly rounded to float, for 0 <= a < 2^24 and 0 < b < 2^24: a long division to 26
// quotient bits and a sticky bit.
float div_rn(int a, int b) {
    if (a <= 0) return 0.0;
    int k = 25 + span_msb(uint(b)) - span_msb(uint(a));
    uint ub = uint(b);
    uint q = uint(a) / ub, r = uint(a) % ub;
    for (int i = 0; i < k; ++i) {
        r <<= 1;
        q <<= 1;
        if (r >= ub) {
            r -= ub;
            q |= 1u;
        }
    }
    int sh = q >= (1u << 25) ? 2 : 1;
    uint mant = q >> sh;
    uint rest = q & ((1u << sh) - 1u);
    uint half_way = 1u << (sh - 1);
    if (rest > half_way || (rest == half_way && (r != 0u || (mant & 1u) != 0u))) mant += 1u;
    return float(mant) * uintBitsToFloat(uint(127 + sh - k) << 23);
}

// x of the edge from (xa, ya) to (xb, yb) on row y, ya <= y < yb: x * 2^32 + 2^32 - 2048 stepped by
// the slope rounded away from zero, the 64-bit sum kept in two words.
int edge_x(int xa, int ya, int xb, int yb, int y) {
    int dy = yb - ya;
    if (dy <= 0) return xa;
    uint d = uint(abs(xb - xa)), udy = uint(dy);
    uint whole = d / udy, r = d % udy;
    uint hi = (r << 16) / udy, r1 = (r << 16) % udy;
    uint lo = (r1 << 16) / udy, r2 = (r1 << 16) % udy;
    uint frac = (hi << 16) + lo + (r2 != 0u ? 1u : 0u);
    uint n = uint(y - ya);
    uint high = n * (frac >> 16);
    uint low_part = n * (frac & 0xFFFFu);
    uint p_lo = (high << 16) + low_part;
    uint p_hi = (high >> 16) + (p_lo < low_part ? 1u : 0u);
    int base = int(n * whole);
    if (xb >= xa) return xa + 1 + base + int(p_hi) - (p_lo < 2048u ? 1 : 0);
    uint q_lo = p_lo + 2048u;
    uint q_hi = p_hi + (q_lo < p_lo ? 1u : 0u);
    return xa + 1 - base - int(q_hi) - (q_lo != 0u ? 1 : 0);
}

struct SpanRow {
    int top, mid, bot;
    int xl, xs;
    int left, right;
    float q;
    float s;
    int seg_start, seg_end;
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
    ivec3 long_c = ch[r.top] + ivec3(vec3(ch[r.bot] - ch[r.top]) * r.q);
    ivec3 short_c = ch[r.seg_start] + ivec3(vec3(ch[r.seg_end] - ch[r.seg_start]) * r.s);
    ivec3 lc = r.xs < r.xl ? short_c : long_c;
    ivec3 rc = r.xs < r.xl ? long_c : short_c;
    float t = div_rn(x - r.left, max(r.right - r.left, 1));
    ivec3 out_c = lc + ivec3(vec3(rc - lc) * t);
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
)GLSL";
