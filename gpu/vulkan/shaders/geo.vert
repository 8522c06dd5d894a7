#version 450
// Untextured vertices: VRAM-pixel positions to clip space, colours passed on unchanged.
layout(location = 0) in vec2 in_pos;
layout(location = 1) in vec4 in_colour;
layout(location = 0) noperspective out vec4 out_colour;
layout(push_constant) uniform Geo { float bias; float xoff; float halfw; } pc;
void main() {
    out_colour = in_colour;
    // Rows sample at pixel centres (no 1/64 nudge in y), so flat edges keep the console's top-left rule.
    gl_Position = vec4((in_pos.x + pc.bias + pc.xoff) / pc.halfw - 1.0, (in_pos.y + pc.bias + 1.0 / 64.0) / 256.0 - 1.0, 0.0, 1.0);
}
