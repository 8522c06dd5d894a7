// Drawing of the reference GPU model's dispatched commands: triangles and blocks drawn exactly by
// the software renderer's source path, each returning the extra drawing time it took.
#pragma once

#include <cstdint>

// One triangle of a polygon command: half 0 vertices 0, 1, 2, otherwise 1, 2, 3. Halts unless
// the software renderer draws at native scale without geometry enhancement.
uint32_t gpu_source_draw_triangle(const uint32_t* words, int half);
// A fill (02h), VRAM copy (80h), rectangle (60h-7Fh) or line (40h-5Fh). Halts unless the software
// renderer draws it.
uint32_t gpu_source_draw_block(const uint32_t* words);
