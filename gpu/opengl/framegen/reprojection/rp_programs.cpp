// Depth reprojection's three programs (depth pass, grid warp, composite), its buffers and their
// lifetime.
#include <cstdlib>

#include "gpu/opengl/framegen/fg_machinery.h"
#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/framegen/reprojection/rp_gl.h"
#include "gpu/opengl/gl_internal.h"

namespace {

RpGl s_gl{};

constexpr const char* kDepthVertex = R"(#version 330
layout(location = 0) in vec4 a_v;
layout(location = 1) in float a_view;
uniform vec2 u_size;
out float v_inverse;
flat out float v_class;
flat out float v_view;
void main() {
    float d = a_v.z > 0.0 ? clamp((1.0 / a_v.z) / 262144.0, 0.0, 0.99999) : 0.0;
    gl_Position = vec4(a_v.x / u_size.x * 2.0 - 1.0, a_v.y / u_size.y * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
    v_inverse = a_v.z;
    v_class = a_v.w;
    v_view = a_view;
})";

constexpr const char* kDepthFragment = R"(#version 330
in float v_inverse;
flat in float v_class;
flat in float v_view;
out vec4 frag;
void main() { frag = vec4(v_inverse, v_class, v_view, 1.0); })";

constexpr const char* kWarpVertex = R"(#version 330
uniform sampler2D u_z;
uniform vec2 u_zsize;
uniform float u_zs;
uniform vec2 u_grid;
uniform vec2 u_size;
uniform vec2 u_ox;
uniform vec4 u_view[4];
uniform vec4 u_M[12];
uniform float u_dbias;
out vec2 v_src;
flat out float v_bad;
const vec2 kCorner[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(1, 1), vec2(0, 1));
vec4 z_at(vec2 corner) {
    ivec2 p = clamp(ivec2(corner * u_zs), ivec2(0), ivec2(u_zsize) - 1);
    return texelFetch(u_z, p, 0);
}
void main() {
    int cell = gl_VertexID / 6;
    int k = gl_VertexID - cell * 6;
    int cols = int(u_grid.x) - 1;
    vec2 base = vec2(float(cell % cols), float(cell / cols));
    vec2 c[4] = vec2[4](base, base + vec2(1, 0), base + vec2(0, 1), base + vec2(1, 1));
    vec4 t[4];
    bool good = true;
    for (int i = 0; i < 4; ++i) {
        t[i] = z_at(c[i]);
        int cls = int(t[i].g + 0.5);
        good = good && (cls == 1 || cls == 4) && t[i].r > 0.0;
    }
    int view = int(t[0].b + 0.5);
    for (int i = 1; i < 4; ++i) good = good && int(t[i].b + 0.5) == view;
    good = good && view >= 0 && view < 4;
    vec2 w[4];
    float pz[4];
    if (good) {
        vec4 pr = u_view[view];
        vec4 r0 = u_M[3 * view], r1 = u_M[3 * view + 1], r2 = u_M[3 * view + 2];
        for (int i = 0; i < 4; ++i) {
            float z = 1.0 / t[i].r;
            vec2 rel = c[i] - u_ox;
            vec3 p = vec3((rel.x - pr.x) * z / pr.z, (rel.y - pr.y) * z / pr.z, z);
            vec3 q = vec3(dot(r0.xyz, p) + r0.w, dot(r1.xyz, p) + r1.w, dot(r2.xyz, p) + r2.w);
            q.z = max(q.z, max(16.0, 0.25 * z));
            w[i] = vec2(pr.z * q.x / q.z + pr.x, pr.z * q.y / q.z + pr.y) + u_ox;
            pz[i] = q.z;
        }
        float longest = max(max(distance(w[0], w[1]), distance(w[0], w[2])),
                            max(distance(w[1], w[3]), distance(w[2], w[3])));
        good = longest <= 1.5;
    }
    vec2 corner = kCorner[k];
    int mine = int(corner.x) + 2 * int(corner.y);
    vec2 pos = base + corner;
    float depth = 0.0;
    if (good) {
        pos = w[mine];
        depth = clamp(pz[mine] * (1.0 + u_dbias) / 262144.0, 0.0, 0.99999);
    }
    v_src = base + corner;
    v_bad = good ? 0.0 : 1.0;
    gl_Position = vec4(pos / u_size * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
})";

constexpr const char* kWarpFragment = R"(#version 330
uniform sampler2D u_src;
uniform vec2 u_srcorg;
uniform float u_S;
uniform int u_dbg;
in vec2 v_src;
flat in float v_bad;
out vec4 frag;
void main() {
    if (v_bad > 0.5) discard;
    if (u_dbg == 1) {
        frag = vec4(fract(v_src / 32.0), 0.5, 1.0);
        return;
    }
    ivec2 size = textureSize(u_src, 0);
    ivec2 p = clamp(ivec2(floor((u_srcorg + v_src) * u_S)), ivec2(0), size - 1);
    frag = texelFetch(u_src, p, 0);
})";

constexpr const char* kCompositeVertex = R"(#version 330
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
})";

constexpr const char* kCompositeFragment = R"(#version 330
uniform sampler2D u_z;
uniform sampler2D u_src;
uniform sampler2D u_prev;
uniform int u_has_prev;
uniform vec2 u_org;
uniform vec2 u_zsize;
uniform vec2 u_srcorg;
uniform float u_S;
uniform int u_dbg;
out vec4 frag;
vec4 fetch(sampler2D s, vec2 at) {
    return texelFetch(s, clamp(ivec2(floor(at)), ivec2(0), textureSize(s, 0) - 1), 0);
}
void main() {
    vec2 pixel = gl_FragCoord.xy;
    vec2 p = (pixel - u_org) / u_S;
    ivec2 zp = clamp(ivec2(floor(p * 2.0)), ivec2(0), ivec2(u_zsize) - 1);
    int cls = int(texelFetch(u_z, zp, 0).g + 0.5);
    if (u_dbg == 2) {
        frag = vec4(cls != 1 ? 1.0 : 0.0, cls == 2 ? 1.0 : 0.0, cls == 3 ? 1.0 : (cls == 0 ? 0.5 : 0.0), 1.0);
        return;
    }
    vec2 at = pixel - u_org + u_srcorg * u_S;
    if (cls == 3) frag = u_has_prev == 1 ? fetch(u_prev, at) : fetch(u_src, at);
    else if (cls == 0) frag = fetch(u_src, at);
    else discard;
})";

int env_int(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::atoi(v) : 0;
}

int env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && v[0] != '\0' && v[0] != '0' ? 1 : 0;
}

void delete_target(RpZTarget* z) {
    if (z->fbo != 0) glf.DeleteFramebuffers(1, &z->fbo);
    if (z->rb != 0) glf.DeleteRenderbuffers(1, &z->rb);
    if (z->tex != 0) glf.DeleteTextures(1, &z->tex);
    *z = RpZTarget{};
}

void delete_program(GLuint* program) {
    if (*program != 0 && glf.DeleteProgram) glf.DeleteProgram(*program);
    *program = 0;
}

}  // namespace

RpGl& rp_gl(void) { return s_gl; }

int rp_resources(void) {
    if (s_gl.vao != 0) return 1;
    if (s_gl.build_failed) return 0;
    s_gl.depth_prog = build_program_ex(kDepthVertex, kDepthFragment, 0);
    s_gl.warp_prog = build_program_ex(kWarpVertex, kWarpFragment, 0);
    s_gl.composite_prog = build_program_ex(kCompositeVertex, kCompositeFragment, 0);
    if (s_gl.depth_prog == 0 || s_gl.warp_prog == 0 || s_gl.composite_prog == 0) {
        // Primitive replay takes over from the next frame boundary; until then frames are copies.
        rp_free();
        s_gl.build_failed = 1;
        fg_method_fallback_request();
        return 0;
    }
    const auto at = [](GLuint p, const char* name) { return glf.GetUniformLocation(p, name); };
    s_gl.depth = {at(s_gl.depth_prog, "u_size")};
    const GLuint w = s_gl.warp_prog;
    s_gl.warp = {at(w, "u_z"),    at(w, "u_src"), at(w, "u_zsize"),  at(w, "u_zs"), at(w, "u_grid"),
                 at(w, "u_size"), at(w, "u_ox"),  at(w, "u_srcorg"), at(w, "u_S"),  at(w, "u_view"),
                 at(w, "u_M"),    at(w, "u_dbias"), at(w, "u_dbg")};
    const GLuint c = s_gl.composite_prog;
    s_gl.composite = {at(c, "u_z"),     at(c, "u_src"),    at(c, "u_prev"), at(c, "u_has_prev"), at(c, "u_org"),
                      at(c, "u_zsize"), at(c, "u_srcorg"), at(c, "u_S"),    at(c, "u_dbg")};
    s_gl.debug = env_int("PSX_RP_DEBUG");
    s_gl.noprev = env_set("PSX_RP_NOPREV");
    glf.GenBuffers(1, &s_gl.vbo);
    glf.GenVertexArrays(1, &s_gl.vao);
    glf.BindVertexArray(s_gl.vao);
    glf.BindBuffer(GL_ARRAY_BUFFER, s_gl.vbo);
    const GLsizei stride = kRpVertexFloats * sizeof(float);
    glf.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    glf.EnableVertexAttribArray(0);
    glf.VertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(4 * sizeof(float)));
    glf.EnableVertexAttribArray(1);
    glf.BindVertexArray(0);
    glf.BindBuffer(GL_ARRAY_BUFFER, 0);
    glf.GenVertexArrays(1, &s_gl.empty_vao);
    fg_cost_cold(fg_cost(), 4);
    return 1;
}

void rp_free(void) {
    if (g_gl_ctx.context == nullptr) return;
    delete_program(&s_gl.depth_prog);
    delete_program(&s_gl.warp_prog);
    delete_program(&s_gl.composite_prog);
    if (s_gl.vbo != 0) glf.DeleteBuffers(1, &s_gl.vbo);
    if (s_gl.vao != 0) glf.DeleteVertexArrays(1, &s_gl.vao);
    if (s_gl.empty_vao != 0) glf.DeleteVertexArrays(1, &s_gl.empty_vao);
    delete_target(&s_gl.newer);
    delete_target(&s_gl.older);
    fg_picture_copies_free();
    rp_vertices_free(&s_gl.vertices);
    std::free(s_gl.hud);
    s_gl = RpGl{};
}
