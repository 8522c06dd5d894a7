// GLSL sources of the untextured, copy, packer, mask-stencil, present and interpolation programs.
#include "gpu/opengl/gl_shaders.h"

#include <string>

#include "gpu/opengl/gl_span_glsl.h"

const char* const kGlFlatVertex = R"(#version 330
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec4 a_col;
layout(location = 2) in vec3 a_tri_xy;
layout(location = 3) in vec3 a_tri_c;
uniform float u_xoff;
uniform float u_xhalf;
uniform float u_xscale;
uniform float u_xcenter;
uniform float u_shift;
uniform float u_zbias;
uniform float u_guard = 1.0;
noperspective out vec3 v_col;
smooth out vec3 v_col_p;
noperspective out vec2 v_native;
flat out float v_mask;
flat out float v_cp;
flat out float v_bloom;
flat out float v_dither;
flat out int v_exact;
flat out ivec2 v_tri[3];
flat out ivec3 v_tri_c;
void main() {
    v_native = a_pos + vec2(0.015625);
    // The Gouraud triangle's integer corners, x + 2048 | (y + 2048) << 12, and 24-bit colours, or
    // a line's two ends, -2 and their 15-bit colours (negative: none).
    v_exact = a_tri_xy.x < 0.0 ? 0 : (a_tri_xy.z < -1.5 ? 2 : 1);
    ivec3 xy = ivec3(round(a_tri_xy));
    for (int i = 0; i < 3; ++i) v_tri[i] = ivec2(xy[i] & 4095, xy[i] >> 12) - 2048;
    v_tri_c = ivec3(round(a_tri_c));
    float a = a_col.a;
    float m = 0.0, dither = 0.0, cp = 0.0, sz = 0.0;
    bool far_code = a < -1.5;
    if (far_code) {
        uint bits = floatBitsToUint(-a);
        m = float(bits & 1u);
        cp = float((bits >> 1) & 1u);
        dither = float((bits >> 2) & 1u);
        sz = uintBitsToFloat(bits & 0xFFFFFFF8u) - 2.0;
    } else if (a >= 0.0) {
        float code = floor(a / 2.0);
        m = a - 2.0 * code;
        if (code >= 131072.0) {
            dither = 1.0;
            code -= 131072.0;
        }
        if (code >= 65536.0) {
            cp = 1.0;
            sz = code - 65536.0;
        } else {
            sz = code;
        }
    }
    float depth = 0.0, w = 1.0;
    if (a < 0.0 && !far_code) {
        m = 0.0;
        depth = 1.0;
        sz = 0.0;
        cp = 0.0;
    } else if (sz > 0.5) {
        depth = 1.0 - 512.0 / (max(sz * (1.0 - u_zbias) - (u_zbias > 0.0 ? 48.0 : 0.0), 1.0) + 256.0);
        if (cp > 0.5) w = sz / 1024.0;
    }
    v_col = a_col.rgb;
    v_col_p = a_col.rgb;
    v_mask = m;
    v_cp = cp;
    v_bloom = ((a >= 0.0 || far_code) && sz > 0.5) ? 1.0 : 0.0;
    v_dither = dither;
    float xb = a_pos.x;
    if (u_xscale < 0.0) {
        float s = -u_xscale;
        float h = u_xhalf / s;
        float l = u_xcenter - h, r = u_xcenter + h;
        if (xb < l) xb = l + (xb - l) * s;
        else if (xb > r) xb = r + (xb - r) * s;
    } else {
        xb = (xb - u_xcenter) * u_xscale + u_xcenter;
    }
    float ps = u_shift + 0.015625;
    gl_Position = vec4(((xb + ps + u_xoff) / u_xhalf - 1.0) * w / u_guard, ((a_pos.y + ps) / 256.0 - 1.0) * w / u_guard,
                       depth * w, w);
}
)";

namespace {

const char kFlatFragmentHead[] = R"(
noperspective in vec3 v_col;
smooth in vec3 v_col_p;
noperspective in vec2 v_native;
flat in float v_mask;
flat in float v_cp;
flat in float v_bloom;
flat in float v_dither;
flat in int v_exact;
flat in ivec2 v_tri[3];
flat in ivec3 v_tri_c;
uniform int u_skip_field;
uniform int u_bcls;
uniform int u_badd;
uniform int u_dither;
uniform int u_accurate;
uniform int u_quarter;
out vec4 frag;
const int k_dither[16] = int[16](-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2);
// The point index of pixel p on the console's line from a to b (-1 when the line misses it): the
// longer axis steps once a point and the shorter one by k x its length / the longer one, rounded
// half up, as the software rasteriser's walk.
int line_point(ivec2 a, ivec2 b, ivec2 p) {
    ivec2 d = abs(b - a);
    ivec2 s = ivec2(b.x < a.x ? -1 : 1, b.y < a.y ? -1 : 1);
    if (d.x >= d.y) {
        int k = (p.x - a.x) * s.x;
        if (k < 0 || k > d.x) return -1;
        int y = d.x == 0 ? a.y : a.y + s.y * ((2 * k * d.y + d.x) / (2 * d.x));
        return p.y == y ? k : -1;
    }
    int k = (p.y - a.y) * s.y;
    if (k < 0 || k > d.y) return -1;
    return p.x == a.x + s.x * ((2 * k * d.x + d.y) / (2 * d.y)) ? k : -1;
}
// Channel c of the 15-bit line colours at point k of n: each channel moves k / n of the way,
// truncated toward the start.
int line_channel(int c0, int c1, int k, int n) {
    int d = c1 - c0;
    return c0 + (d < 0 ? -1 : 1) * (k * abs(d) / n);
}
)";

const char kFlatFragmentMain[] = R"(
void main() {
    if (u_skip_field >= 0 && (int(floor(v_native.y)) & 1) == u_skip_field) discard;
    // A line at scale 1 covers a band around it and keeps the console's points.
    int line_k = -1;
    if (v_exact == 2) {
        line_k = line_point(v_tri[0], v_tri[1], ivec2(gl_FragCoord.xy));
        if (line_k < 0) discard;
    }
    if (u_bcls != 0) {
        if (u_bcls == 1 && !(v_bloom > 0.999 || u_badd != 0)) discard;
        frag = vec4(0.0);
        return;
    }
    vec3 c = v_cp > 0.5 ? v_col_p : v_col;
    // A Gouraud triangle at scale 1 takes the software walk's colour.
    if (v_exact == 2) {
        ivec2 d = abs(v_tri[1] - v_tri[0]);
        int n = max(max(d.x, d.y), 1);
        ivec3 k5;
        for (int i = 0; i < 3; ++i) k5[i] = line_channel((v_tri_c.x >> (5 * i)) & 31, (v_tri_c.y >> (5 * i)) & 31, line_k, n);
        c = vec3(k5 * 8) / 255.0;
    } else if (v_exact != 0) {
        ivec2 p[3] = ivec2[3](v_tri[0], v_tri[1], v_tri[2]);
        int cs[3] = int[3](v_tri_c.x, v_tri_c.y, v_tri_c.z);
        c = vec3(gouraud_at(p, cs, int(gl_FragCoord.x), int(gl_FragCoord.y))) / 255.0;
    }
    // The console truncates each 8-bit channel to 5 bits before it blends: undithered colours too,
    // so that blending and the packer see the console's value (a little over 0 keeps an exact
    // 8-bit value from falling a step through float error).
    int offset = 0;
    if (u_dither != 0 && v_dither > 0.5) {
        ivec2 p = (u_dither == 2 ? ivec2(gl_FragCoord.xy) : ivec2(floor(v_native))) & 3;
        offset = k_dither[p.y * 4 + p.x];
    }
    vec3 k = clamp(floor((c * 255.0 + float(offset) + 0.001) / 8.0), 0.0, 31.0);
    // B + F / 4 adds the console's truncated quarter: F keeps whole quarters, so no remainder
    // carries into later blends.
    if (u_quarter != 0) k = 4.0 * floor(k / 4.0);
    c = u_accurate != 0 ? k * 8.0 / 255.0 : k / 31.0;
    frag = vec4(c, v_mask);
}
)";

}  // namespace

const char* gl_flat_fragment_source(void) {
    static const std::string source =
        std::string("#version 330\n") + kGlSpanExtensions + kFlatFragmentHead + kGlSpanGlsl + kFlatFragmentMain;
    return source.c_str();
}

const char* const kGlCopyVertex = R"(#version 330
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
void main() {
    gl_Position = vec4((a_pos.x + u_shift) / 512.0 - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kGlWideCopyVertex = R"(#version 330
layout(location = 0) in vec2 a_pos;
uniform float u_shift;
uniform float u_xoff;
uniform float u_xhalf;
void main() {
    gl_Position = vec4((a_pos.x + u_xoff + u_shift) / u_xhalf - 1.0, (a_pos.y + u_shift) / 256.0 - 1.0, 0.0, 1.0);
}
)";

const char* const kGlCopyFragment = R"(#version 330
uniform sampler2D u_src;
uniform int u_stp_pass;
uniform int u_maskset;
uniform float u_src_div;
uniform vec2 u_src_off;
out vec4 frag;
void main() {
    vec4 t = texelFetch(u_src, ivec2(floor(gl_FragCoord.xy / u_src_div + u_src_off)), 0);
    bool stp = t.a >= 0.5;
    if (u_stp_pass == 1 && stp) discard;
    if (u_stp_pass == 2 && !stp) discard;
    frag = vec4(t.rgb, (stp || u_maskset != 0) ? 1.0 : 0.0);
}
)";

const char* const kGlFullVertex = R"(#version 330
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const kGlPackFragment = R"(#version 330
uniform sampler2D u_hr;
uniform int u_scale;
out uvec4 frag;
void main() {
    vec4 c = texelFetch(u_hr, ivec2(gl_FragCoord.xy * float(u_scale)), 0);
    uvec3 k = uvec3(round(c.rgb * 255.0)) >> 3u;
    uint word = k.r | (k.g << 5u) | (k.b << 10u) | (c.a >= 0.5 ? 0x8000u : 0u);
    frag = uvec4(word, 0u, 0u, 1u);
}
)";

const char* const kGlStencilFragment = R"(#version 330
uniform sampler2D u_src;
uniform vec2 u_off;
out vec4 frag;
void main() {
    if (texelFetch(u_src, ivec2(gl_FragCoord.xy - u_off), 0).a < 0.5) discard;
    frag = vec4(0.0);
}
)";

// A VRAM surface holds each 5-bit channel k as k << 3; shown pictures replicate the high bits into
// the low ones, (k << 3) | (k >> 2), as the console's video output does (white is 255, not 248).
#define GL_EXPAND5_GLSL \
    "vec3 expand5(vec3 c) { vec3 v = floor(c * 255.0 + 0.5); return min(v + floor(v / 32.0), 255.0) / 255.0; }\n"

// The scanline uniforms, and the end of a picture's main(): on `c`, scanlines that fade in between
// 1x and 2x scale, then the gamma.
#define GL_SCANLINE_UNIFORMS_GLSL \
    "uniform int u_scanline;\n" \
    "uniform float u_scanline_strength;\n" \
    "uniform float u_scanline_lines;\n" \
    "uniform float u_scanline_scale;\n" \
    "out vec4 frag;\n"
#define GL_SCANLINE_GAMMA_GLSL \
    "    if (u_scanline != 0) {\n" \
    "        float g = clamp(u_scanline_scale - 1.0, 0.0, 1.0);\n" \
    "        if (g > 0.0) c *= 1.0 - u_scanline_strength * g * (1.0 - sin(3.14159265 * fract(v_uv.y * u_scanline_lines)));\n" \
    "    }\n" \
    "    if (u_gamma > 0.0 && u_gamma != 1.0) c = pow(max(c, vec3(0.0)), vec3(1.0 / u_gamma));\n" \
    "    frag = vec4(c, 1.0);\n" \
    "}\n"

const char* const kGlPresentVertex = R"(#version 330
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vec2 t = p * 0.5 + 0.5;
    v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, t.x), mix(u_uv_rect.w, u_uv_rect.y, t.y));
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* const kGlPresentFragment = R"(#version 330
in vec2 v_uv;
uniform sampler2D u_tex;
uniform int u_expand;
uniform vec4 u_uv_rect;
uniform vec2 u_tex_size;
uniform vec2 u_sharp_scale;
uniform int u_sharp;
uniform float u_gamma;
uniform int u_chroma;
)" GL_SCANLINE_UNIFORMS_GLSL R"(vec2 box(vec2 uv) { return clamp(uv, min(u_uv_rect.xy, u_uv_rect.zw), max(u_uv_rect.xy, u_uv_rect.zw)); }
)" GL_EXPAND5_GLSL R"(void cubic_weights(float f, out vec4 w) {
    w.x = f * (-0.5 + f * (1.0 - 0.5 * f));
    w.y = 1.0 + f * f * (-2.5 + 1.5 * f);
    w.z = f * (0.5 + f * (2.0 - 1.5 * f));
    w.w = f * f * (-0.5 + 0.5 * f);
}
vec3 sample_picture(vec2 uv) {
    if (u_sharp == 1) {
        vec2 scale = max(u_sharp_scale, vec2(1.0));
        vec2 t = uv * u_tex_size;
        vec2 d = fract(t) - 0.5;
        vec2 b = 0.5 - 0.5 / scale;
        vec2 moved = (d - clamp(d, -b, b)) * scale + 0.5;
        return texture(u_tex, box((floor(t) + moved) / u_tex_size)).rgb;
    }
    if (u_sharp == 2) {
        vec2 t = uv * u_tex_size - 0.5;
        vec2 f = fract(t);
        vec2 base = floor(t) + 0.5;
        vec4 wx, wy;
        cubic_weights(f.x, wx);
        cubic_weights(f.y, wy);
        vec2 w12 = vec2(wx.y + wx.z, wy.y + wy.z);
        vec2 off12 = vec2(wx.z / w12.x, wy.z / w12.y);
        vec2 p0 = (base - 1.0) / u_tex_size, p3 = (base + 2.0) / u_tex_size, p12 = (base + off12) / u_tex_size;
        vec3 c = vec3(0.0);
        c += texture(u_tex, box(vec2(p0.x, p0.y))).rgb * wx.x * wy.x;
        c += texture(u_tex, box(vec2(p12.x, p0.y))).rgb * w12.x * wy.x;
        c += texture(u_tex, box(vec2(p3.x, p0.y))).rgb * wx.w * wy.x;
        c += texture(u_tex, box(vec2(p0.x, p12.y))).rgb * wx.x * w12.y;
        c += texture(u_tex, box(vec2(p12.x, p12.y))).rgb * w12.x * w12.y;
        c += texture(u_tex, box(vec2(p3.x, p12.y))).rgb * wx.w * w12.y;
        c += texture(u_tex, box(vec2(p0.x, p3.y))).rgb * wx.x * wy.w;
        c += texture(u_tex, box(vec2(p12.x, p3.y))).rgb * w12.x * wy.w;
        c += texture(u_tex, box(vec2(p3.x, p3.y))).rgb * wx.w * wy.w;
        return c;
    }
    if (u_sharp == 3) {
        vec2 fp = 1.0 / max(u_sharp_scale, vec2(1e-6));
        ivec2 n = clamp(ivec2(ceil(fp / 2.0)), ivec2(1), ivec2(8));
        vec3 c = vec3(0.0);
        for (int j = 0; j < n.y; ++j) {
            for (int i = 0; i < n.x; ++i) {
                vec2 o = (vec2(float(i), float(j)) + 0.5) / vec2(n) - 0.5;
                c += texture(u_tex, box(uv + o * fp / u_tex_size)).rgb;
            }
        }
        return c / float(n.x * n.y);
    }
    return texture(u_tex, uv).rgb;
}
vec3 chroma_smooth(vec2 uv, vec3 c) {
    float y = dot(c, vec3(0.299, 0.587, 0.114));
    vec2 texel = 1.0 / vec2(textureSize(u_tex, 0));
    vec2 cbcr = vec2(0.0);
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            vec3 s = texture(u_tex, box(uv + vec2(float(i), float(j)) * texel)).rgb;
            float w = float((2 - abs(i)) * (2 - abs(j))) / 16.0;
            cbcr += w * vec2(dot(s, vec3(-0.168736, -0.331264, 0.5)), dot(s, vec3(0.5, -0.418688, -0.081312)));
        }
    }
    return clamp(vec3(y + 1.402 * cbcr.y, y - 0.344136 * cbcr.x - 0.714136 * cbcr.y, y + 1.772 * cbcr.x), 0.0, 1.0);
}
void main() {
    vec3 c = sample_picture(v_uv);
    if (u_expand != 0) c = expand5(c);
    if (u_chroma != 0) c = chroma_smooth(v_uv, c);
)" GL_SCANLINE_GAMMA_GLSL;

// The same arithmetic as the full shader's path with u_sharp, u_chroma and u_scanline 0 and a
// gamma of 1: the same pictures.
const char* const kGlPresentPlainFragment = R"(#version 330
in vec2 v_uv;
uniform sampler2D u_tex;
uniform int u_expand;
out vec4 frag;
)" GL_EXPAND5_GLSL R"(void main() {
    vec3 c = texture(u_tex, v_uv).rgb;
    if (u_expand != 0) c = expand5(c);
    frag = vec4(c, 1.0);
}
)";

const char* const kGlInterpFragment = R"(#version 330
in vec2 v_uv;
uniform sampler2D u_prev;
uniform sampler2D u_curr;
uniform float u_alpha;
uniform int u_blend_mode;
uniform float u_gamma;
)" GL_SCANLINE_UNIFORMS_GLSL GL_EXPAND5_GLSL R"(void main() {
    vec3 a = expand5(texture(u_prev, v_uv).rgb);
    vec3 b = expand5(texture(u_curr, v_uv).rgb);
    float alpha = u_alpha;
    if (u_blend_mode == 1) {
        vec3 d = abs(a - b);
        float s = 1.0 - smoothstep(0.08, 0.20, max(d.r, max(d.g, d.b)));
        alpha = mix(step(0.5, u_alpha), u_alpha, s);
    }
    vec3 c = mix(a, b, alpha);
)" GL_SCANLINE_GAMMA_GLSL;
