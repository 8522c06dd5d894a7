#version 450
// Textured vertices: position, texture coordinate, colour and the per-primitive texture record.
layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_colour;
layout(location = 3) in vec2 in_page;
layout(location = 4) in vec2 in_clut;
layout(location = 5) in float in_mode;
layout(location = 6) in float in_raw;
layout(location = 7) in vec4 in_rect;
layout(location = 8) in float in_w;
layout(location = 0) noperspective out vec2 out_uv;
layout(location = 7) out vec2 out_uv_persp;
layout(location = 1) noperspective out vec4 out_colour;
layout(location = 8) flat out int out_persp;
layout(location = 2) flat out ivec2 out_page;
layout(location = 3) flat out ivec2 out_clut;
layout(location = 4) flat out int out_mode;
layout(location = 5) flat out int out_raw;
layout(location = 6) flat out ivec4 out_rect;
layout(push_constant) uniform Tex {
    float bias; float xoff; float halfw; int pass; int force_mask; int filter_on; int pad0; int pad1; ivec4 window;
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
    float w = in_w > 0.0 ? 1.0 / in_w : 1.0;
    // Rows sample at pixel centres (no 1/64 nudge in y), so flat edges keep the console's top-left rule.
    vec2 ndc = vec2((in_pos.x + pc.bias + pc.xoff) / pc.halfw - 1.0, (in_pos.y + pc.bias + 1.0 / 64.0) / 256.0 - 1.0);
    gl_Position = vec4(ndc * w, 0.0, w);
}
