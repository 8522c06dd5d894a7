// GLSL 330 text of the console's triangle walk: the same pixels as the software rasteriser's
// 64-bit edge steps and float colours, with 32-bit integers only. The steps are the OpenGL
// renderer's own; the walk over them is the text the Vulkan renderer compiles too, embedded at
// build time.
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
)GLSL"
#include "gpu/shaders/span_walk_glsl.inc"
;
