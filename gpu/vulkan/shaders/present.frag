#version 450
layout(set = 0, binding = 0) uniform sampler2D picture;
layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;
layout(push_constant) uniform Present { vec4 rect; } pc;
// The picture holds each 5-bit channel k as k << 3; the shown colour replicates the high bits,
// (k << 3) | (k >> 2), as the console's video output does (white is 255, not 248).
vec3 expand5(vec3 c) {
    vec3 v = floor(c * 255.0 + 0.5);
    return min(v + floor(v / 32.0), 255.0) / 255.0;
}
void main() { out_colour = vec4(expand5(texture(picture, mix(pc.rect.xy, pc.rect.zw, in_uv)).rgb), 1.0); }
