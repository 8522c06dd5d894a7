// Stand-in until the software renderer's source-GPU drawing is built: reference-model drawing is
// refused (the GPU core then stops with its own message) and texture-cache events are ignored.
#include "gpu/software/sw_backend.h"

extern "C" int sw_draw_source_triangle(const void*, const void*, const void*, int, int, int, uint32_t, const void*,
                                       uint32_t*) {
    return 0;
}

extern "C" int sw_draw_source_block(const void*, uint32_t*) { return 0; }

extern "C" void sw_source_texture_control(int, uint32_t) {}
