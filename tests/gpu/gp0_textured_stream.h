// Seeded random streams of textured GP0 polygons, written through the GPU core to a back-end table,
// that the hardware back ends are checked against the software back end with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/backend.h"

namespace oracle {

// Makes the table active under its back-end number and writes `count` textured triangles and quads
// through GP0 (4-, 8- and 15-bit pages, raw and modulated, flat and shaded, semi-transparent, with
// texture windows, the mask bits and drawing offsets; sprite-shaped, stretched, mirrored, rotated
// and free shapes whose coordinates step forwards or backwards), each drawn into columns 0..511 from
// texels and CLUTs of columns 512..1023, which the stream fills first. The dithering stays off. The
// core's drawing state and the software table are active again afterwards.
void textured_stream(const GpuBackend& t, int number, uint32_t seed, int count);

// The same start (the VRAM filled as for seed 1) and end around the given GP0 words.
void textured_words(const GpuBackend& t, int number, const std::vector<uint32_t>& words);

// Textured quads and triangles, each with the state words before it, whose texels a hardware back
// end once took otherwise than the software back end.
struct TexturedShape {
    std::string name;
    std::vector<uint32_t> words;
};
std::vector<TexturedShape> textured_shapes();

}  // namespace oracle
