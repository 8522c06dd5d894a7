#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_shader_explicit_arithmetic_types_int64 : require
// Console texturing: 4-bit and 8-bit CLUT pages, 15-bit pages, texture window or UV clamp,
// optional bilinear filter, semi-transparency pass split and modulation.
layout(set = 0, binding = 0) uniform usampler2D vram;
layout(location = 0) noperspective in vec2 in_uv;
layout(location = 7) in vec2 in_uv_persp;
layout(location = 1) noperspective in vec4 in_colour;
layout(location = 8) flat in int in_persp;
layout(location = 2) flat in ivec2 in_page;
layout(location = 3) flat in ivec2 in_clut;
layout(location = 4) flat in int in_mode;
layout(location = 5) flat in int in_raw;
layout(location = 6) flat in ivec4 in_rect;
layout(location = 9) flat in ivec4 in_xy01;
layout(location = 10) flat in ivec4 in_xy2exact;
layout(location = 11) flat in ivec3 in_us;
layout(location = 12) flat in ivec3 in_vs;
layout(location = 13) flat in ivec3 in_colours;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Tex {
    float bias; float xoff; float halfw; int pass; int force_mask; int filter_on; float guard; int quarter; ivec4 window;
} pc;

#include "span.glsl"

int word_at(int x, int y) { return int(texelFetch(vram, ivec2(x & 1023, y & 511), 0).r); }

// The texel at (ix, iy): through the texture window, else clamped to the UV rectangle unless the
// coordinate comes from the exact walk.
int fetch_at(ivec2 c, bool clamped) {
    int u = c.x & 255, v = c.y & 255;
    if ((pc.window.x | pc.window.y) != 0) {
        u = (u & ~(pc.window.x * 8)) | ((pc.window.z & pc.window.x) * 8);
        v = (v & ~(pc.window.y * 8)) | ((pc.window.w & pc.window.y) * 8);
    } else if (clamped) {
        u = clamp(u, in_rect.x, in_rect.z);
        v = clamp(v, in_rect.y, in_rect.w);
    }
    if (in_mode == 0) {
        int w = word_at(in_page.x + (u >> 2), in_page.y + v);
        int index = (w >> ((u & 3) * 4)) & 15;
        return word_at(in_clut.x + index, in_clut.y);
    }
    if (in_mode == 1) {
        int w = word_at(in_page.x + (u >> 1), in_page.y + v);
        int index = (w >> ((u & 1) * 8)) & 255;
        return word_at(in_clut.x + index, in_clut.y);
    }
    return word_at(in_page.x + u, in_page.y + v);
}

int fetch(ivec2 c) { return fetch_at(c, true); }

// Channels stay in 5-bit units (0..31) until the output, which writes c * 8 / 255 so that blending
// and the pack pass see the console's 5-bit values exactly.
vec3 rgb_of(int t) { return vec3(t & 31, (t >> 5) & 31, (t >> 10) & 31); }

// The texel coordinates of an exact sprite (corners in in_xy01, first texel and span in the first
// two coordinates) at pixel (x, y) inside it: the first texel plus the pixel's share of the span,
// truncated toward zero, as the software rasteriser steps stretched and mirrored sprites.
ivec2 sprite_uv(int x, int y) {
    const ivec2 span = ivec2(in_us.y, in_vs.y);
    const ivec2 share = ((ivec2(x, y) - in_xy01.xy) * abs(span)) / (in_xy01.zw - in_xy01.xy);
    return ivec2(in_us.x, in_vs.x) + sign(span) * share;
}

// The software rasteriser's texel and modulation for the pixel: modulated channels are
// min(t * c >> 7, 31).
void exact_main() {
    const ivec2 p[3] = ivec2[3](in_xy01.xy, in_xy01.zw, in_xy2exact.xy);
    const int x = int(gl_FragCoord.x), y = int(gl_FragCoord.y);
    const bool sprite = in_xy2exact.z == 2;
    const ivec2 c = sprite ? sprite_uv(x, y) : ivec2(plane_at(p, in_us, x, y), plane_at(p, in_vs, x, y));
    const int t = fetch_at(c, false);
    if (t == 0) discard;
    const int stp = (t >> 15) & 1;
    if (pc.pass == 1 && stp == 1) discard;
    if (pc.pass == 2 && stp == 0) discard;
    ivec3 rgb = ivec3(t & 31, (t >> 5) & 31, (t >> 10) & 31);
    if (in_raw == 0) {
        const int cs[3] = int[3](in_colours.x, in_colours.y, in_colours.z);
        rgb = min((rgb * (sprite ? rgb24(cs[0]) : shaded_at(p, cs, x, y))) >> 7, ivec3(31));
    }
    if (pc.quarter != 0) rgb >>= 2;
    out_colour = vec4(vec3(rgb) * 8.0 / 255.0, stp == 1 ? 1.0 : (pc.force_mask == 1 ? 1.0 : 0.0));
}

void main() {
    if (in_xy2exact.z != 0) {
        exact_main();
        return;
    }
    vec2 uv = in_persp != 0 ? in_uv_persp : in_uv;
    // Texels are chosen 1/64 of a VRAM pixel right of and below the pixel centre, so that a
    // coordinate landing on a whole texel is not rounded to the one before.
    uv += (dFdx(uv) + dFdy(uv)) * (0.5 / (pc.bias + 1.0 / 64.0)) / 64.0;
    vec3 rgb;
    int stp;
    if (pc.filter_on == 0) {
        int t = fetch(ivec2(floor(uv)));
        if (t == 0) discard;
        rgb = rgb_of(t);
        stp = (t >> 15) & 1;
    } else {
        vec2 f = uv + vec2(pc.bias);
        ivec2 i = ivec2(floor(f));
        vec2 d = f - vec2(i) - 0.5;
        ivec2 s = ivec2(d.x < 0.0 ? -1 : 1, d.y < 0.0 ? -1 : 1);
        vec2 a = abs(d);
        int t00 = fetch(i);
        if (t00 == 0) discard;
        ivec2 nx = ivec2(i.x + s.x, i.y), ny = ivec2(i.x, i.y + s.y), nd = i + s;
        if ((pc.window.x | pc.window.y) == 0) {
            ivec2 lo = (i & ~255) + in_rect.xy, hi = (i & ~255) + in_rect.zw;
            nx = clamp(nx, lo, hi);
            ny = clamp(ny, lo, hi);
            nd = clamp(nd, lo, hi);
        }
        int t10 = fetch(nx), t01 = fetch(ny), t11 = fetch(nd);
        float w00 = (1.0 - a.x) * (1.0 - a.y);
        float w10 = t10 == 0 ? 0.0 : a.x * (1.0 - a.y);
        float w01 = t01 == 0 ? 0.0 : (1.0 - a.x) * a.y;
        float w11 = t11 == 0 ? 0.0 : a.x * a.y;
        float sum = w00 + w10 + w01 + w11;
        rgb = (w00 * rgb_of(t00) + w10 * rgb_of(t10) + w01 * rgb_of(t01) + w11 * rgb_of(t11)) / sum;
        float m = (w00 * float((t00 >> 15) & 1) + w10 * float((t10 >> 15) & 1) + w01 * float((t01 >> 15) & 1) +
                   w11 * float((t11 >> 15) & 1)) / sum;
        stp = m >= 0.5 ? 1 : 0;
    }
    if (pc.pass == 1 && stp == 1) discard;
    if (pc.pass == 2 && stp == 0) discard;
    if (in_raw == 0) rgb = min(floor(rgb * floor(in_colour.rgb * 255.0 + 0.5) / 128.0), vec3(31.0));
    // B + F / 4 adds the console's truncated quarter, so the colour image keeps whole 5-bit steps
    // for the blends after it.
    if (pc.quarter != 0) rgb = floor(rgb / 4.0);
    out_colour = vec4(rgb * 8.0 / 255.0, stp == 1 ? 1.0 : (pc.force_mask == 1 ? 1.0 : 0.0));
}
