#version 450
layout(set = 0, binding = 0) uniform sampler2D picture;
layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Present { vec4 rect; } pc;
void main() { out_colour = vec4(texture(picture, mix(pc.rect.xy, pc.rect.zw, in_uv)).rgb, 1.0); }
