// Fragment text of a pass: prelude, samplers, uniforms, shader, in one buffer sized up front.
#include "gpu/opengl/postfx/gl_postfx_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const kPfxPassVertex = R"(#version 330
uniform vec4 u_uv_rect;
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = vec2(mix(u_uv_rect.x, u_uv_rect.z, p.x), mix(u_uv_rect.y, u_uv_rect.w, 1.0 - p.y));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

namespace {

const char* const kPrelude =
    "#version 330\n"
    "in vec2 v_uv; out vec4 o;\n"
    "uniform vec2 u_rcp; uniform vec2 u_size; uniform ivec2 u_org;\n"
    "uniform float u_time; uniform vec4 u_proj;\n";

const char* const kTypes[4] = {"float", "vec2", "vec3", "vec4"};

}  // namespace

char* pfx_pass_fragment_text(const PfxPass* pass) {
    if (pass == nullptr || pass->shader == nullptr) return nullptr;
    const size_t size = std::strlen(pass->shader) + 64 * size_t(pass->input_count + pass->uniform_count) + 512;
    char* text = static_cast<char*>(std::malloc(size));
    if (text == nullptr) return nullptr;
    size_t at = size_t(std::snprintf(text, size, "%s", kPrelude));
    for (int i = 0; i < pass->input_count; ++i) {
        at += size_t(std::snprintf(text + at, size - at, "uniform sampler2D %s;\n", pass->inputs[i].sampler));
    }
    for (int i = 0; i < pass->uniform_count; ++i) {
        const PfxUniform& uniform = pass->uniforms[i];
        char declaration[64];
        std::snprintf(declaration, sizeof declaration, "%s %s;", kTypes[uniform.count - 1], uniform.name);
        char type_and_name[64];
        std::snprintf(type_and_name, sizeof type_and_name, "%s %s", kTypes[uniform.count - 1], uniform.name);
        if (std::strstr(pass->shader, type_and_name) != nullptr) continue;
        at += size_t(std::snprintf(text + at, size - at, "uniform %s\n", declaration));
    }
    std::snprintf(text + at, size - at, "%s", pass->shader);
    return text;
}
