#version 450
// Six corners of the rectangle in the push block, in VRAM pixels.
layout(push_constant) uniform Blit {
    float bias; int pass; int force_mask; int divisor; ivec2 offset; int pad0; int pad1; ivec4 rect;
} pc;
const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(0, 1), vec2(1, 0), vec2(0, 1), vec2(1, 1));
void main() {
    vec2 c = corners[gl_VertexIndex];
    float x = mix(float(pc.rect.x), float(pc.rect.z), c.x) + pc.bias;
    float y = mix(float(pc.rect.y), float(pc.rect.w), c.y) + pc.bias;
    gl_Position = vec4(x / 512.0 - 1.0, y / 256.0 - 1.0, 0.0, 1.0);
}
