// A flushed batch's share of the high-resolution window queue.
#pragma once

#include <cstdint>

#include "gpu/opengl/wide_surfaces/gl_backdrop.h"

struct BatchQueueCopy {
    int kind;  // 1 textured, 2 flat
    const float* vertices;
    int count, stride;
    int blend;  // flat: blend mode or -1; textured: the draw class
    int set_mask, depth_mode, gate;
    int lines;  // the batch holds lines
    uint32_t textures[3];
};

// Whether the batch needs a copy in the bound wide surface: always when its backdrop gate stretches it
// (`stretch`), else when it is not inside the 4:3 band the fast wide composite fills.
bool batch_wide_copy_needed(const float* vertices, int n, int stride, bool stretch);
// Queues the batch for the window tiles it overlaps and, when wide_copy, for the wide surface; true
// when the wide copy went to the queue (the flush then draws none itself).
bool batch_to_queue(const BatchQueueCopy& copy, bool wide_copy);

// Grows the bound wide surface's stencil-dirty region by vertices going into it (positions first in
// each vertex of `stride` floats).
void batch_wide_note(const float* vertices, int n, int stride, GlBackdropStretch stretch);
// The direct wide copy around the caller's second draw, with the flat or the textured program in use:
// begin starts its GPU timing and binds the wide surface with the program's offsets and the backdrop
// stretch; end resets the uniforms, binds the scaled surface again (not with wide ablation 3) and ends
// the timing.
void wide_copy_begin(int textured, GlBackdropStretch stretch);
void wide_copy_end(int textured);
