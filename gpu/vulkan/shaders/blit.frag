#version 450
// Copies a picture into the colour image, split by its mask bit into two passes.
layout(set = 0, binding = 0) uniform sampler2D source;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Blit {
    float bias; int pass; int force_mask; int divisor; ivec2 offset; int pad0; int pad1; ivec4 rect;
} pc;
void main() {
    vec4 t = texelFetch(source, ivec2(gl_FragCoord.xy) / pc.divisor + pc.offset, 0);
    bool m = t.a >= 0.5;
    if (pc.pass == 1 && m) discard;
    if (pc.pass == 2 && !m) discard;
    out_colour = vec4(t.rgb, m ? 1.0 : (pc.force_mask != 0 ? 1.0 : 0.0));
}
