#version 450
// Untextured vertices: VRAM-pixel positions to clip space, colours passed on unchanged; the
// triangle's three vertices in target pixels for the exact Gouraud walk.
layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec4 in_colour;
layout(location = 2) in ivec4 in_xy01;
layout(location = 3) in ivec4 in_xy2c01;
layout(location = 4) in ivec2 in_c2shaded;
layout(location = 0) noperspective out vec4 out_colour;
layout(location = 1) flat out ivec4 out_xy01;
layout(location = 2) flat out ivec4 out_xy2c01;
layout(location = 3) flat out ivec2 out_c2shaded;
layout(location = 4) flat out int out_quarter;
layout(push_constant) uniform Geo { float bias; float xoff; float halfw; float guard; int quarter; } pc;
void main() {
    out_colour = in_colour;
    // bias is 0.5 / s - 1/64 for scale s.
    const float s = floor(0.5 / (pc.bias + 1.0 / 64.0) + 0.5);
    const int off = int(floor(pc.xoff * s + 0.5));
    const int si = int(s);
    out_xy01 = ivec4(in_xy01.x * si + off, in_xy01.y * si, in_xy01.z * si + off, in_xy01.w * si);
    out_xy2c01 = ivec4(in_xy2c01.x * si + off, in_xy2c01.y * si, in_xy2c01.zw);
    out_c2shaded = in_c2shaded;
    out_quarter = pc.quarter;
    // Pixels sample at their centres (the 1/64 of the bias taken back), so the device's top-left rule
    // keeps the pixels the console's edge walk keeps. The viewport is `guard` times the target, so
    // that vertices beyond the target stay unclipped and edges keep their exact ends.
    const vec2 ndc = vec2((in_pos.x + pc.bias + 1.0 / 64.0 + pc.xoff) / pc.halfw - 1.0, (in_pos.y + pc.bias + 1.0 / 64.0) / 256.0 - 1.0);
    gl_Position = vec4(ndc / pc.guard, 0.0, 1.0);
}
