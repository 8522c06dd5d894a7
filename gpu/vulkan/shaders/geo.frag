#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_shader_explicit_arithmetic_types_int64 : require
layout(location = 0) noperspective in vec4 in_colour;
layout(location = 1) flat in ivec4 in_xy01;
layout(location = 2) flat in ivec4 in_xy2c01;
layout(location = 3) flat in ivec2 in_c2shaded;
layout(location = 4) flat in int in_quarter;
layout(location = 0) out vec4 out_colour;
#include "span.glsl"
void main() {
    ivec3 rgb;
    if (in_c2shaded.y == 0) {
        rgb = ivec3(floor(in_colour.rgb * 255.0 + 0.5)) >> 3;
    } else {
        // Gouraud triangles take the software walk's colour, truncated to 5 bits per channel.
        const ivec2 p[3] = ivec2[3](in_xy01.xy, in_xy01.zw, in_xy2c01.xy);
        const int c[3] = int[3](in_xy2c01.z, in_xy2c01.w, in_c2shaded.x);
        rgb = gouraud_at(p, c, int(gl_FragCoord.x), int(gl_FragCoord.y)) >> 3;
    }
    // B + F / 4 adds the console's truncated quarter, so the colour image keeps whole 5-bit steps
    // for the blends after it.
    if (in_quarter != 0) rgb >>= 2;
    out_colour = vec4(vec3(rgb) * 8.0 / 255.0, in_colour.a);
}
