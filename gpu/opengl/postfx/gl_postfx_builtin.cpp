// The built-in presets and their pass shaders. Shader texts are fragment bodies: the pass builder
// puts the prelude (v_uv, o, u_rcp, u_size, u_org, u_time, u_proj), the samplers and the preset's
// uniforms in front of them.
#include "gpu/opengl/postfx/gl_postfx_builtin.h"

#include <cstring>

#include "gpu/opengl/postfx/gl_postfx_preset.h"

namespace {

const char BLOOM_PFX[] = R"(pfx 1
# Built-in bloom: glow from 3D and additively blended pixels only.
# Bright parts of the masked picture at quarter size.
pass bright
shader builtin:bloom_bright
input u_tex source_down
input u_mask mask
scale 0.25
format rgba16f
uniform u_thr 0.55
generated reuse
# Separable Gaussian blur in three widening rounds.
pass h1
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 1 0
generated reuse
pass v1
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 0 1
generated reuse
pass h2
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 2 0
generated reuse
pass v2
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 0 2
generated reuse
pass h3
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 3 0
generated reuse
pass v3
shader builtin:blur
input u_tex previous
scale 0.25
format rgba16f
uniform u_dir 0 3
generated reuse
# The glow screened over the masked pixels of the picture.
pass composite
shader builtin:bloom_composite
input u_bloom previous
input u_mask mask
blend screen
uniform u_strength 1.0
)";

const char FXAA_PFX[] = R"(pfx 1
# Built-in FXAA.
pass fxaa
shader builtin:fxaa
input u_tex source
uniform u_quality 0
)";

const char FXAA_HQ_PFX[] = R"(pfx 1
# Built-in FXAA, high quality: lower threshold, longer edge search.
pass fxaa
shader builtin:fxaa
input u_tex source
uniform u_quality 1
)";

const char FXAA_FS[] = R"(float fxaa_luma(vec2 p) { return dot(texture(u_tex, p).rgb, vec3(0.299, 0.587, 0.114)); }
void main() {
    vec2 r = u_rcp;
    vec3 centre = texture(u_tex, v_uv).rgb;
    float m = dot(centre, vec3(0.299, 0.587, 0.114));
    float n = fxaa_luma(v_uv + vec2(0.0, r.y));
    float s = fxaa_luma(v_uv - vec2(0.0, r.y));
    float e = fxaa_luma(v_uv + vec2(r.x, 0.0));
    float w = fxaa_luma(v_uv - vec2(r.x, 0.0));
    float lo = min(m, min(min(n, s), min(e, w)));
    float hi = max(m, max(max(n, s), max(e, w)));
    float range = hi - lo;
    bool hq = u_quality > 0.5;
    if (range < max(hq ? 0.0417 : 0.0625, 0.125 * hi)) {
        o = vec4(centre, 1.0);
        return;
    }
    float nw = fxaa_luma(v_uv + vec2(-r.x, r.y));
    float ne = fxaa_luma(v_uv + vec2(r.x, r.y));
    float sw = fxaa_luma(v_uv + vec2(-r.x, -r.y));
    float se = fxaa_luma(v_uv + vec2(r.x, -r.y));
    float across_h = abs(nw + ne - 2.0 * n) + 2.0 * abs(w + e - 2.0 * m) + abs(sw + se - 2.0 * s);
    float across_v = abs(nw + sw - 2.0 * w) + 2.0 * abs(n + s - 2.0 * m) + abs(ne + se - 2.0 * e);
    bool horizontal = across_h >= across_v;
    float l1 = horizontal ? s : w;
    float l2 = horizontal ? n : e;
    float g1 = abs(l1 - m);
    float g2 = abs(l2 - m);
    float gradient = 0.25 * max(g1, g2);
    float step_length = horizontal ? r.y : r.x;
    float local_average = 0.5 * (l2 + m);
    if (g1 >= g2) {
        step_length = -step_length;
        local_average = 0.5 * (l1 + m);
    }
    vec2 p = v_uv;
    if (horizontal) p.y += 0.5 * step_length; else p.x += 0.5 * step_length;
    vec2 along = horizontal ? vec2(r.x, 0.0) : vec2(0.0, r.y);
    vec2 p1 = p - along;
    vec2 p2 = p + along;
    float d1 = fxaa_luma(p1) - local_average;
    float d2 = fxaa_luma(p2) - local_average;
    bool done1 = abs(d1) >= gradient;
    bool done2 = abs(d2) >= gradient;
    int steps = hq ? 11 : 7;
    for (int i = 1; i <= steps && !(done1 && done2); ++i) {
        float size = i == 1 ? 1.0 : (i <= 4 ? 1.5 : (i <= 7 ? 2.0 : 4.0));
        if (!done1) {
            p1 -= along * size;
            d1 = fxaa_luma(p1) - local_average;
            done1 = abs(d1) >= gradient;
        }
        if (!done2) {
            p2 += along * size;
            d2 = fxaa_luma(p2) - local_average;
            done2 = abs(d2) >= gradient;
        }
    }
    float dist1 = horizontal ? v_uv.x - p1.x : v_uv.y - p1.y;
    float dist2 = horizontal ? p2.x - v_uv.x : p2.y - v_uv.y;
    float nearer = dist1 < dist2 ? d1 : d2;
    float span = dist1 + dist2;
    bool other_sign = (nearer < 0.0) != (m - local_average < 0.0);
    float edge_offset = other_sign ? 0.5 - min(dist1, dist2) / span : 0.0;
    float x = clamp(abs((2.0 * (n + s + e + w) + ne + nw + se + sw) / 12.0 - m) / range, 0.0, 1.0);
    float smooth_x = (3.0 - 2.0 * x) * x * x;
    float offset = max(edge_offset, smooth_x * smooth_x * 0.75);
    vec2 q = v_uv;
    if (horizontal) q.y += offset * step_length; else q.x += offset * step_length;
    o = vec4(texture(u_tex, q).rgb, 1.0);
}
)";

const char BLOOM_BRIGHT_FS[] = R"(void main() {
    vec2 d = 0.25 / u_size;
    float cover = 0.25 * (texture(u_mask, v_uv + vec2(-d.x, -d.y)).r + texture(u_mask, v_uv + vec2(d.x, -d.y)).r +
                          texture(u_mask, v_uv + vec2(-d.x, d.y)).r + texture(u_mask, v_uv + vec2(d.x, d.y)).r);
    vec3 c = texture(u_tex, v_uv).rgb * cover;
    const float k = 0.15;
    float l = max(c.r, max(c.g, c.b));
    float s = clamp(l - u_thr + k, 0.0, 2.0 * k);
    s = s * s / (4.0 * k + 0.00001);
    float weight = max(s, l - u_thr) / max(l, 0.0001);
    o = vec4(c * weight, 1.0);
}
)";

const char BLUR_FS[] = R"(void main() {
    vec2 d = u_dir * u_rcp;
    vec3 c = texture(u_tex, v_uv).rgb * 0.2270270;
    c += (texture(u_tex, v_uv + d * 1.3846154).rgb + texture(u_tex, v_uv - d * 1.3846154).rgb) * 0.3162162;
    c += (texture(u_tex, v_uv + d * 3.2307692).rgb + texture(u_tex, v_uv - d * 3.2307692).rgb) * 0.0702703;
    o = vec4(c, 1.0);
}
)";

const char BLOOM_COMPOSITE_FS[] = R"(void main() {
    if (texelFetch(u_mask, ivec2(gl_FragCoord.xy) - u_org, 0).r < 0.5) discard;
    o = vec4(clamp(texture(u_bloom, v_uv).rgb * u_strength, 0.0, 1.0), 0.0);
}
)";

struct Named {
    const char* name;
    const char* text;
};

const char* find(const Named* table, int count, const char* name) {
    if (name == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(table[i].name, name) == 0) return table[i].text;
    }
    return nullptr;
}

const Named kPresets[] = {{"bloom", BLOOM_PFX}, {"fxaa", FXAA_PFX}, {"fxaa_hq", FXAA_HQ_PFX}};
const Named kShaders[] = {{"fxaa", FXAA_FS},
                          {"bloom_bright", BLOOM_BRIGHT_FS},
                          {"blur", BLUR_FS},
                          {"bloom_composite", BLOOM_COMPOSITE_FS}};

}  // namespace

const char* pfx_builtin_preset(const char* name) { return find(kPresets, 3, name); }

extern "C" const char* pfx_builtin_shader(const char* name) { return find(kShaders, 4, name); }
