// Textured draw program: the console's texture unit as GLSL (fetch, window, CLUT depths, filters,
// replacement textures, modulation, dither and the dual-source blend factor).
#include "gpu/opengl/textured/gl_textured.h"

#include <string>

#include "gpu/opengl/gl_span_glsl.h"

namespace {

const char kVertexSource[] = R"GLSL(#version 330
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec2 a_page;
layout(location = 4) in vec2 a_clut;
layout(location = 5) in float a_depth;
layout(location = 6) in float a_raw;
layout(location = 7) in vec4 a_limits;
layout(location = 8) in float a_semi;
layout(location = 9) in float a_q;
layout(location = 10) in float a_window;
layout(location = 11) in vec4 a_hd_rect;
layout(location = 12) in vec2 a_hd_mode_filter;
layout(location = 13) in float a_tri_c2;
layout(location = 14) in vec4 a_tri_xy;
layout(location = 15) in vec4 a_tri_uv_c;

uniform float u_shift;
uniform float u_xoff;
uniform float u_xhalf;
uniform float u_xscale;
uniform float u_xcenter;
uniform float u_zbias;
uniform float u_guard = 1.0;

noperspective out vec2 v_uv_affine;
out vec2 v_uv_persp;
noperspective out vec3 v_col_affine;
out vec3 v_col_persp;
noperspective out vec2 v_native;
flat out float v_q;
flat out ivec2 v_page;
flat out ivec2 v_clut;
flat out int v_depth;
flat out int v_raw;
flat out ivec4 v_limits;
flat out int v_dither_ok;
flat out int v_blend;
flat out int v_window;
flat out vec4 v_hd_rect;
flat out int v_hd_mode;
flat out int v_filter;
flat out int v_cp;
flat out float v_bloom;
flat out int v_exact;
flat out ivec2 v_tri[3];
flat out ivec3 v_tri_u;
flat out ivec3 v_tri_v;
flat out ivec3 v_tri_c;

void main() {
    v_uv_affine = a_uv;
    v_uv_persp = a_uv;
    v_col_affine = a_col.rgb;
    v_col_persp = a_col.rgb;
    v_q = a_q;
    v_page = ivec2(round(a_page));
    v_clut = ivec2(round(a_clut));
    v_depth = int(round(a_depth));
    v_raw = int(round(a_raw));
    v_limits = ivec4(round(a_limits));
    int semi = int(round(a_semi));
    v_dither_ok = (semi & 8) != 0 ? 1 : 0;
    v_blend = semi & 7;
    v_window = int(round(a_window));
    v_hd_rect = round(a_hd_rect);
    v_hd_mode = int(round(a_hd_mode_filter.x));
    v_filter = int(round(a_hd_mode_filter.y));
    v_native = a_pos + vec2(0.015625);
    // The triangle's integer corners, x + 2048 | (y + 2048) << 12, u | v << 8 and 24-bit colours
    // (negative: none); for an exact sprite (third corner negative) its corner and size, its first
    // texel and its texel span (du + 2048) | (dv + 2048) << 12.
    v_exact = a_tri_xy.x >= 0.0 ? (a_tri_xy.z < 0.0 ? 2 : 1) : 0;
    ivec3 xy = ivec3(round(vec3(a_tri_xy.x, a_tri_xy.y, a_tri_xy.z)));
    ivec3 tuv = ivec3(round(vec3(a_tri_xy.w, a_tri_uv_c.xy)));
    v_tri_c = ivec3(round(vec3(a_tri_uv_c.zw, a_tri_c2)));
    for (int i = 0; i < 3; ++i) v_tri[i] = ivec2(xy[i] & 4095, xy[i] >> 12) - 2048;
    v_tri_u = tuv & 255;
    v_tri_v = tuv >> 8;
    if (v_exact == 2) {
        v_tri_u.y = (tuv.y & 4095) - 2048;
        v_tri_v.y = (tuv.y >> 12) - 2048;
    }

    float xb = a_pos.x;
    if (u_xscale < 0.0) {
        float s = -u_xscale;
        float h = u_xhalf / s;
        float l = u_xcenter - h;
        float r = u_xcenter + h;
        if (xb < l) xb = l + (xb - l) * s;
        else if (xb > r) xb = r + (xb - r) * s;
    } else {
        xb = (xb - u_xcenter) * u_xscale + u_xcenter;
    }

    float w = a_q > 0.0 ? 1.0 / a_q : 1.0;

    // Depth code in the colour's alpha: 1.0 for 2D, -(sz + 65536 cp), or the large form above 1.5.
    float a = a_col.a;
    float pz = a < 0.0 ? -a : 0.0;
    int cp = pz >= 65536.0 ? 1 : 0;
    float sz = cp != 0 ? pz - 65536.0 : pz;
    if (a > 1.5) {
        uint bits = floatBitsToUint(a);
        cp = int((bits >> 1) & 1u);
        sz = uintBitsToFloat(bits & ~7u) - 2.0;
    }
    float depth = 0.0;
    if (sz > 0.5) {
        float bias = u_zbias > 0.0 ? 48.0 : 0.0;
        depth = 1.0 - 512.0 / (max(sz * (1.0 - u_zbias) - bias, 1.0) + 256.0);
        if (a_q <= 0.0 && cp != 0) w = sz / 1024.0;
    }
    v_cp = cp;
    v_bloom = sz > 0.5 ? 1.0 : 0.0;

    float ps = u_shift + 0.015625;
    gl_Position = vec4(((xb + ps + u_xoff) / u_xhalf - 1.0) * w / u_guard, ((a_pos.y + ps) / 256.0 - 1.0) * w / u_guard,
                       depth * w, w);
}
)GLSL";

const char kFragmentHead[] = R"GLSL(
uniform usampler2D u_vram;
uniform usampler2D u_palette;
uniform sampler2D u_hd_texture;
uniform int u_semipass;
uniform int u_semimode;
uniform int u_maskset;
uniform int u_aniso;
uniform int u_accurate;
uniform int u_dither;
uniform int u_skip_field;
uniform int u_bcls;
uniform float u_shift;

noperspective in vec2 v_uv_affine;
in vec2 v_uv_persp;
noperspective in vec3 v_col_affine;
in vec3 v_col_persp;
noperspective in vec2 v_native;
flat in float v_q;
flat in ivec2 v_page;
flat in ivec2 v_clut;
flat in int v_depth;
flat in int v_raw;
flat in ivec4 v_limits;
flat in int v_dither_ok;
flat in int v_blend;
flat in int v_window;
flat in vec4 v_hd_rect;
flat in int v_hd_mode;
flat in int v_filter;
flat in int v_cp;
flat in float v_bloom;
flat in int v_exact;
flat in ivec2 v_tri[3];
flat in ivec3 v_tri_u;
flat in ivec3 v_tri_v;
flat in ivec3 v_tri_c;

out vec4 frag;
out vec4 blend_factor;

const int kDither[16] = int[16](-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2);

uint vram_word(ivec2 p) {
    p = ivec2(p.x & 1023, p.y & 511);
    ivec2 size = textureSize(u_vram, 0);
    if (p.x >= size.x || p.y >= size.y) return 0u;
    return texelFetch(u_vram, p, 0).r;
}

uint clut_word(ivec2 p) {
    p = ivec2(p.x & 1023, p.y & 511);
    ivec2 size = textureSize(u_palette, 0);
    if (p.x >= size.x || p.y >= size.y) return 0u;
    return texelFetch(u_palette, p, 0).r;
}

bool has_window() { return (v_window & 0x3FF) != 0; }

// The texel at page coordinate t: wrapped to the page, then windowed when a window is set. The
// exact walks use it as it stands: their coordinates are the console's own.
uint texel_windowed(ivec2 t) {
    int u = t.x & 255;
    int v = t.y & 255;
    if (has_window()) {
        int mx = v_window & 31, my = (v_window >> 5) & 31;
        int ox = (v_window >> 10) & 31, oy = (v_window >> 15) & 31;
        u = (u & ~(mx * 8)) | ((ox & mx) * 8);
        v = (v & ~(my * 8)) | ((oy & my) * 8);
    }
    if (v_depth == 0) {
        uint word = vram_word(v_page + ivec2(u >> 2, v));
        uint index = (word >> uint((u & 3) * 4)) & 15u;
        return clut_word(v_clut + ivec2(int(index), 0));
    }
    if (v_depth == 1) {
        uint word = vram_word(v_page + ivec2(u >> 1, v));
        uint index = (word >> uint((u & 1) * 8)) & 255u;
        return clut_word(v_clut + ivec2(int(index), 0));
    }
    return vram_word(v_page + ivec2(u, v));
}

// The texel at page coordinate t: wrapped to the page, then windowed or clamped to the limits, so
// that interpolated coordinates never reach past the primitive's texels.
uint texel_at(ivec2 t) {
    t &= 255;
    if (!has_window()) t = clamp(t, v_limits.xy, v_limits.zw);
    return texel_windowed(t);
}

// As texel_at, with the limits applied before the page wrap (filtered paths).
uint texel_limited(ivec2 t) {
    if (!has_window()) t = clamp(t, v_limits.xy, v_limits.zw);
    return texel_at(t);
}

// floor of the plane through the triangle's three integer attributes at pixel p, as an exact
// fraction anchored at the first corner (corners within 1023 x 511: every term fits 32 bits).
int plane_at(ivec3 a, ivec2 p) {
    int ex1 = v_tri[1].x - v_tri[0].x, ey1 = v_tri[1].y - v_tri[0].y;
    int ex2 = v_tri[2].x - v_tri[0].x, ey2 = v_tri[2].y - v_tri[0].y;
    int dt1 = a.y - a.x, dt2 = a.z - a.x;
    int d = ex1 * ey2 - ex2 * ey1;
    int dx = dt1 * ey2 - dt2 * ey1;
    int dy = dt2 * ex1 - dt1 * ex2;
    if (d < 0) {
        d = -d;
        dx = -dx;
        dy = -dy;
    }
    if (d == 0) return a.x;
    int n = a.x * d + dx * (p.x - v_tri[0].x) + dy * (p.y - v_tri[0].y);
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

ivec2 exact_uv(ivec2 p) { return ivec2(plane_at(v_tri_u, p), plane_at(v_tri_v, p)); }

// The texel coordinates of an exact sprite at pixel p (inside it): the first texel plus the pixel's
// share of the span, truncated toward zero.
ivec2 sprite_uv(ivec2 p) {
    ivec2 span = ivec2(v_tri_u.y, v_tri_v.y);
    ivec2 share = ((p - v_tri[0]) * abs(span)) / v_tri[1];
    return ivec2(v_tri_u.x, v_tri_v.x) + sign(span) * share;
}

vec3 col5(uint t) {
    vec3 k = vec3(float(t & 31u), float((t >> 5) & 31u), float((t >> 10) & 31u));
    return u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
}

uint stp_of(uint t) { return (t >> 15) & 1u; }

// Replacement texture lookup: the console texel grid mapped onto the replacement's extent.
vec4 hd_plain(vec2 uv) {
    vec2 size = vec2(textureSize(u_hd_texture, 0));
    ivec2 p = ivec2(floor(uv)) & 255;
    vec2 f = fract(uv);
    if (has_window()) {
        int mx = v_window & 31, my = (v_window >> 5) & 31;
        int ox = (v_window >> 10) & 31, oy = (v_window >> 15) & 31;
        p.x = (p.x & ~(mx * 8)) | ((ox & mx) * 8);
        p.y = (p.y & ~(my * 8)) | ((oy & my) * 8);
    } else {
        ivec2 c = clamp(p, v_limits.xy, v_limits.zw);
        if (c.x > p.x) f.x = 0.0;
        if (c.x < p.x) f.x = 0.999;
        if (c.y > p.y) f.y = 0.0;
        if (c.y < p.y) f.y = 0.999;
        p = c;
    }
    vec2 t = (vec2(p) + f - v_hd_rect.xy) / v_hd_rect.zw;
    ivec2 q = clamp(ivec2(floor(t * size)), ivec2(0), ivec2(size) - 1);
    return texelFetch(u_hd_texture, q, 0);
}

vec4 hd_filtered(vec2 uv, vec2 dx, vec2 dy) {
    if (has_window() || uv.x < 0.0 || uv.y < 0.0 || uv.x > 256.0 || uv.y > 256.0) return hd_plain(uv);
    vec2 size = vec2(textureSize(u_hd_texture, 0));
    vec2 lo = (vec2(v_limits.xy) - v_hd_rect.xy) / v_hd_rect.zw + 0.5 / size;
    vec2 hi = max(lo, (vec2(v_limits.zw) + 1.0 - v_hd_rect.xy) / v_hd_rect.zw - 0.5 / size);
    vec2 t = clamp((uv - v_hd_rect.xy) / v_hd_rect.zw, lo, hi);
    return textureGrad(u_hd_texture, t, dx / v_hd_rect.zw, dy / v_hd_rect.zw);
}

// Stable bilinear sample: only texels that are opaque and share the nearest texel's STP bit count.
vec4 stable_sample(vec2 p, uint stp) {
    vec2 q = p - 0.5;
    vec2 f = fract(q);
    ivec2 b = ivec2(floor(q));
    vec4 sum = vec4(0.0);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            uint t = texel_limited(b + ivec2(i, j));
            if (t == 0u || stp_of(t) != stp) continue;
            float w = (i == 0 ? 1.0 - f.x : f.x) * (j == 0 ? 1.0 - f.y : f.y);
            sum += vec4(col5(t) * w, w);
        }
    }
    return sum;
}

float edge_distance(uint a, uint b) {
    vec3 d = col5(a) - col5(b);
    float dy = dot(d, vec3(0.299, 0.587, 0.114));
    float du = dot(d, vec3(-0.169, -0.331, 0.5));
    float dv = dot(d, vec3(0.5, -0.419, -0.081));
    float r = 48.0 * abs(dy) + 7.0 * abs(du) + 6.0 * abs(dv);
    if ((a == 0u) != (b == 0u)) r += 64.0;
    return r;
}

// Edge-directed 2x rule around the nearest texel e.
vec3 edge_directed(ivec2 e, uint te, vec2 f, vec2 dx, vec2 dy) {
    vec2 fw = abs(dx) + abs(dy);
    vec3 ce = col5(te);
    if (max(fw.x, fw.y) >= 0.5) return ce;
    ivec2 s = ivec2(f.x < 0.5 ? -1 : 1, f.y < 0.5 ? -1 : 1);
    vec2 l = vec2(s.x > 0 ? f.x : 1.0 - f.x, s.y > 0 ? f.y : 1.0 - f.y);
    uint tf = texel_limited(e + ivec2(s.x, 0));
    uint th = texel_limited(e + ivec2(0, s.y));
    if (te == tf || te == th) return ce;
    uint ti = texel_limited(e + s);
    uint tb = texel_limited(e + ivec2(0, -s.y));
    uint tc = texel_limited(e + ivec2(s.x, -s.y));
    uint td = texel_limited(e + ivec2(-s.x, 0));
    uint tg = texel_limited(e + ivec2(-s.x, s.y));
    uint tf4 = texel_limited(e + ivec2(2 * s.x, 0));
    uint ti4 = texel_limited(e + ivec2(2 * s.x, s.y));
    uint th5 = texel_limited(e + ivec2(0, 2 * s.y));
    uint ti5 = texel_limited(e + ivec2(s.x, 2 * s.y));
    float we = edge_distance(te, tc) + edge_distance(te, tg) + edge_distance(ti, th5) + edge_distance(ti, tf4) +
               4.0 * edge_distance(th, tf);
    float wi = edge_distance(th, td) + edge_distance(th, ti5) + edge_distance(tf, ti4) + edge_distance(tf, tb) +
               4.0 * edge_distance(te, ti);
    if (!(we < wi)) return ce;
    uint tp = edge_distance(te, tf) <= edge_distance(te, th) ? tf : th;
    if (tp == 0u) return ce;
    float m = clamp((l.x + l.y - 1.5) / max(fw.x + fw.y, 0.001) + 0.5, 0.0, 1.0);
    return mix(ce, col5(tp), m);
}

vec2 axis_or(vec2 d, float box, vec2 fallback) {
    float len = length(d);
    return len < 1e-6 ? fallback : d / len * box;
}

// Level-of-detail average over the footprint of the pixel; only texels like the nearest one count.
vec3 lod_average(vec2 uv, vec2 dx, vec2 dy, vec3 colour, uint stp) {
    float lx = length(dx);
    float ly = length(dy);
    vec2 major_axis = lx >= ly ? dx : dy;
    float major = max(lx, ly);
    float minor = max(min(lx, ly), 1.0);
    if (major <= 1.0) return colour;
    int n = clamp(int(ceil(major / minor)), 1, u_aniso);
    float box = max(minor, major / float(n));
    int k = clamp(int(ceil(box)), 1, 8);
    while (n * k * k > 64 && k > 1) --k;
    vec2 ax = axis_or(dx, box, vec2(box, 0.0));
    vec2 ay = axis_or(dy, box, vec2(0.0, box));
    vec3 sum = vec3(0.0);
    float count = 0.0;
    for (int t = 0; t < n; ++t) {
        vec2 centre = uv + major_axis * ((float(t) + 0.5) / float(n) - 0.5);
        for (int j = 0; j < k; ++j) {
            for (int i = 0; i < k; ++i) {
                vec2 p = centre + ax * ((float(i) + 0.5) / float(k) - 0.5) + ay * ((float(j) + 0.5) / float(k) - 0.5);
                uint tx = texel_at(ivec2(floor(p)));
                if (tx == 0u || stp_of(tx) != stp) continue;
                sum += col5(tx);
                count += 1.0;
            }
        }
    }
    return count > 0.0 ? sum / count : colour;
}

)GLSL";

const char kFragmentMain[] = R"GLSL(
void main() {
    if (u_skip_field >= 0 && (int(floor(v_native.y)) & 1) == u_skip_field) discard;

    vec2 uv = v_q > 0.0 ? v_uv_persp : v_uv_affine;
    vec2 dx = dFdx(uv);
    vec2 dy = dFdy(uv);
    float scale = 0.5 / (u_shift + 0.015625);
    uv += (dx + dy) * scale * 0.015625;

    int filter_mode = v_filter & 15;
    vec3 colour;
    uint stp;
    bool one_texel = false;  // colour is a single VRAM texel, a whole 5-bit value per channel

    if (v_hd_mode == 5) {
        vec2 hs = vec2(textureSize(u_hd_texture, 0)) / v_hd_rect.zw;
        vec2 fx = abs(dx) * hs;
        vec2 fy = abs(dy) * hs;
        int n = clamp(int(ceil(max(max(fx.x + fy.x, fx.y + fy.y), 1.0))), 1, 4);
        vec3 sum = vec3(0.0);
        int hit = 0;
        stp = 0u;
        for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
                vec2 p = uv + dx * ((float(i) + 0.5) / float(n) - 0.5) + dy * ((float(j) + 0.5) / float(n) - 0.5);
                vec4 r = hd_plain(p);
                if (r.a < 0.5) continue;
                uint t = clut_word(v_clut + ivec2(int(round(r.r * 255.0)), 0));
                if (t == 0u) continue;
                if (hit == 0) stp = stp_of(t);
                sum += col5(t);
                ++hit;
            }
        }
        if (hit * 2 < n * n) discard;
        colour = sum / float(hit);
    } else if (v_hd_mode >= 1 && v_hd_mode <= 4) {
        vec4 r = filter_mode != 0 ? hd_filtered(uv, dx, dy) : hd_plain(uv);
        if (v_hd_mode == 1) {
            if (r.a == 0.0) discard;
            stp = stp_of(texel_at(ivec2(floor(uv))));
        } else if (v_hd_mode == 2) {
            if (r.a < 128.0 / 255.0) discard;
            stp = 0u;
        } else if (v_hd_mode == 4) {
            if (r.a == 0.0) discard;
            stp = r.a < 1.0 ? 1u : 0u;
        } else {
            stp = r.a <= 242.0 / 255.0 ? 1u : 0u;
            if (r == vec4(0.0) || (stp == 0u && r.rgb == vec3(0.0))) discard;
        }
        colour = r.rgb;
    } else if (filter_mode == 3) {
        ivec2 e = ivec2(floor(uv));
        uint te = texel_limited(e);
        if (te == 0u) discard;
        stp = stp_of(te);
        colour = edge_directed(e, te, fract(uv), dx, dy);
    } else if (filter_mode == 2) {
        vec2 su = uv + u_shift;
        uint tn = texel_limited(ivec2(floor(su)));
        if (tn == 0u) discard;
        stp = stp_of(tn);
        vec2 ax = length(dx) > 8.0 ? normalize(dx) * 8.0 : dx;
        vec2 ay = length(dy) > 8.0 ? normalize(dy) * 8.0 : dy;
        int nx = clamp(int(ceil(length(ax))), 1, 4);
        int ny = clamp(int(ceil(length(ay))), 1, 4);
        vec4 sum = vec4(0.0);
        for (int y = 0; y < ny; ++y) {
            for (int x = 0; x < nx; ++x) {
                vec2 p = su + ax * ((float(x) + 0.5) / float(nx) - 0.5) + ay * ((float(y) + 0.5) / float(ny) - 0.5);
                sum += stable_sample(p, stp);
            }
        }
        colour = sum.a > 1e-5 ? sum.rgb / sum.a : col5(tn);
    } else if (filter_mode == 1) {
        vec2 su = uv + u_shift;
        ivec2 i = ivec2(floor(su));
        vec2 f = su - vec2(i) - 0.5;
        ivec2 n = i + ivec2(f.x < 0.0 ? -1 : 1, f.y < 0.0 ? -1 : 1);
        uint t00 = texel_at(i);
        if (t00 == 0u) discard;
        ivec2 nx = ivec2(n.x, i.y);
        ivec2 ny = ivec2(i.x, n.y);
        ivec2 nxy = n;
        if (!has_window()) {
            // Neighbours stay on the base texel's page and inside the limits.
            ivec2 base = i & ~255;
            ivec2 lo = base + v_limits.xy;
            ivec2 hi = base + v_limits.zw;
            nx = clamp(nx, lo, hi);
            ny = clamp(ny, lo, hi);
            nxy = clamp(nxy, lo, hi);
        }
        uint t10 = texel_at(nx);
        uint t01 = texel_at(ny);
        uint t11 = texel_at(nxy);
        vec2 a = abs(f);
        float w00 = (1.0 - a.x) * (1.0 - a.y);
        float w10 = t10 != 0u ? a.x * (1.0 - a.y) : 0.0;
        float w01 = t01 != 0u ? (1.0 - a.x) * a.y : 0.0;
        float w11 = t11 != 0u ? a.x * a.y : 0.0;
        float total = w00 + w10 + w01 + w11;
        colour = (col5(t00) * w00 + col5(t10) * w10 + col5(t01) * w01 + col5(t11) * w11) / total;
        float s = (float(stp_of(t00)) * w00 + float(stp_of(t10)) * w10 + float(stp_of(t01)) * w01 +
                   float(stp_of(t11)) * w11) / total;
        stp = s >= 0.5 ? 1u : 0u;
    } else {
        ivec2 p = ivec2(gl_FragCoord.xy);
        uint t = v_exact == 1 ? texel_windowed(exact_uv(p))
                              : v_exact == 2 ? texel_windowed(sprite_uv(p)) : texel_at(ivec2(floor(uv)));
        if (t == 0u) discard;
        stp = stp_of(t);
        colour = col5(t);
        one_texel = true;
    }

    if ((v_filter & 16) != 0 && v_hd_mode == 0) {
        colour = lod_average(uv, dx, dy, colour, stp);
        one_texel = false;
    }

    if (u_bcls != 0) {
        if (u_bcls == 1 && !(v_bloom > 0.999 || ((v_blend == 2 || v_blend == 4) && stp != 0u))) discard;
        if (u_bcls == 2 && v_blend != 0 && stp != 0u) discard;
        frag = vec4(0.0);
        blend_factor = vec4(0.0);
        return;
    }

    if (u_semipass == 1 && stp != 0u) discard;
    if (u_semipass == 2 && stp == 0u) discard;

    if (v_raw == 0) {
        vec3 vc = v_cp != 0 ? v_col_persp : v_col_affine;
        // The exact triangle's colour comes from the software walk.
        if (v_exact == 1) {
            ivec2 p[3] = ivec2[3](v_tri[0], v_tri[1], v_tri[2]);
            int cs[3] = int[3](v_tri_c.x, v_tri_c.y, v_tri_c.z);
            vc = vec3(shaded_at(p, cs, int(gl_FragCoord.x), int(gl_FragCoord.y))) / 255.0;
        }
        colour = clamp(colour * vc * 255.0 / 128.0, 0.0, 1.0);
    }

    if (u_dither != 0 && v_dither_ok != 0) {
        ivec2 p = (u_dither == 2 ? ivec2(gl_FragCoord.xy) : ivec2(floor(v_native))) & 3;
        vec3 k = clamp(floor((colour * 255.0 + float(kDither[p.y * 4 + p.x])) / 8.0), 0.0, 31.0);
        colour = u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
    } else if (v_raw == 0 && one_texel) {
        // Undithered, the console keeps (texel x colour) >> 7 of each 5-bit channel: truncated, not
        // rounded by the 8-bit target (the sum's fraction stays below 127 / 128).
        vec3 k = clamp(floor(colour * (u_accurate != 0 ? 255.0 / 8.0 : 31.0) + 0.001), 0.0, 31.0);
        colour = u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
    }

    // B + F / 4 adds the console's truncated quarter of the 5-bit colour: F keeps whole quarters, so
    // no remainder carries into later blends.
    if (v_blend == 4 && stp != 0u) {
        vec3 k = floor(colour * (u_accurate != 0 ? 255.0 / 8.0 : 31.0) + 0.001);
        k = 4.0 * floor(k / 4.0);
        colour = u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
    }

    float dst = 0.0;
    if (u_semimode == 4 && v_blend != 0 && stp != 0u) {
        if (v_blend == 1) {
            colour *= 0.5;
            // Just under a half, as the untextured half blend's factor.
            dst = u_accurate != 0 ? 0.4995 : 0.5;
        } else if (v_blend == 2) {
            dst = 1.0;
        } else if (v_blend == 4) {
            colour *= 0.25;
            dst = 1.0;
        }
    }

    frag = vec4(colour, (stp != 0u || u_maskset == 1) ? 1.0 : 0.0);
    blend_factor = vec4(0.0, 0.0, 0.0, dst);
}
)GLSL";

}  // namespace

const char* gl_textured_vertex_source(void) { return kVertexSource; }
const char* gl_textured_fragment_source(void) {
    static const std::string source =
        std::string("#version 330\n") + kGlSpanExtensions + kFragmentHead + kGlSpanGlsl + kFragmentMain;
    return source.c_str();
}
