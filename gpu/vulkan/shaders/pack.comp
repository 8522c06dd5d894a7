#version 450
// Packs the scaled colour image back into 16-bit VRAM words from each pixel's top-left sample.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(set = 0, binding = 0) uniform sampler2D colour;
layout(set = 0, binding = 1, r16ui) uniform writeonly uimage2D vram;
layout(push_constant) uniform Pack { int scale; int origin_x; int origin_y; } pc;
void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy) + ivec2(pc.origin_x, pc.origin_y);
    if (p.x >= 1024 || p.y >= 512) return;
    vec4 c = texelFetch(colour, p * pc.scale, 0);
    uint r5 = uint(c.r * 255.0 + 0.5) >> 3, g5 = uint(c.g * 255.0 + 0.5) >> 3, b5 = uint(c.b * 255.0 + 0.5) >> 3;
    uint word = r5 | (g5 << 5) | (b5 << 10) | (c.a >= 0.5 ? 0x8000u : 0u);
    imageStore(vram, p, uvec4(word, 0, 0, 0));
}
