#version 450
// Textured vertices: position, texture coordinate, colour and the per-primitive texture record, and
// the triangle's integer vertices, coordinates and colours for the exact walk.
layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 3) in vec2 in_page;
layout(location = 4) in vec2 in_clut;
layout(location = 5) in float in_mode;
layout(location = 6) in float in_raw;
layout(location = 7) in vec4 in_rect;
layout(location = 8) in float in_w;
layout(location = 9) in ivec4 in_xy01;
layout(location = 10) in ivec4 in_xy2exact;
layout(location = 11) in ivec3 in_us;
layout(location = 12) in ivec3 in_vs;
layout(location = 13) in ivec3 in_colours;
layout(location = 0) noperspective out vec2 out_uv;
layout(location = 7) out vec2 out_uv_persp;
layout(location = 1) noperspective out vec4 out_colour;
layout(location = 8) flat out int out_persp;
layout(location = 2) flat out ivec2 out_page;
layout(location = 3) flat out ivec2 out_clut;
layout(location = 4) flat out int out_mode;
layout(location = 5) flat out int out_raw;
layout(location = 6) flat out ivec4 out_rect;
layout(location = 9) flat out ivec4 out_xy01;
layout(location = 10) flat out ivec4 out_xy2exact;
layout(location = 11) flat out ivec3 out_us;
layout(location = 12) flat out ivec3 out_vs;
layout(location = 13) flat out ivec3 out_colours;
layout(push_constant) uniform Tex {
    float bias; float xoff; float halfw; int pass; int force_mask; int filter_on; float guard; int quarter; ivec4 window;
} pc;
void main() {
    out_uv = in_uv;
    out_uv_persp = in_uv;
    out_colour = in_colour;
    out_persp = in_w > 0.0 ? 1 : 0;
    out_page = ivec2(in_page + 0.5);
    out_clut = ivec2(in_clut + 0.5);
    out_mode = int(in_mode + 0.5);
    out_raw = int(in_raw + 0.5);
    out_rect = ivec4(floor(in_rect + 0.5));
    // The triangle's vertices in target pixels; bias is 0.5 / s - 1/64 for scale s.
    const int si = int(floor(0.5 / (pc.bias + 1.0 / 64.0) + 0.5));
    const int off = int(floor(pc.xoff * float(si) + 0.5));
    out_xy01 = ivec4(in_xy01.x * si + off, in_xy01.y * si, in_xy01.z * si + off, in_xy01.w * si);
    out_xy2exact = ivec4(in_xy2exact.x * si + off, in_xy2exact.y * si, in_xy2exact.zw);
    out_us = in_us;
    out_vs = in_vs;
    out_colours = in_colours;
    float w = in_w > 0.0 ? 1.0 / in_w : 1.0;
    // Pixels sample at their centres (the 1/64 of the bias taken back), so the device's top-left rule
    // keeps the pixels the console's edge walk keeps. The viewport is `guard` times the target, so
    // that vertices beyond the target stay unclipped and edges keep their exact ends.
    vec2 ndc = vec2((in_pos.x + pc.bias + 1.0 / 64.0 + pc.xoff) / pc.halfw - 1.0, (in_pos.y + pc.bias + 1.0 / 64.0) / 256.0 - 1.0);
    gl_Position = vec4(ndc / pc.guard * w, 0.0, w);
}
