// The projection the geometry publishes for post-processing.
#pragma once

#include <cstdint>

extern "C" {

struct GtePostfxProjection {
    uint32_t h;    // projection plane distance H
    int32_t ofx;   // screen offsets, 16.16 fixed point
    int32_t ofy;
};

// Copies the latest published projection: 1 when publication is on and a consistent copy was
// read; else 0 with the record left as it was.
int gte_postfx_projection_read(GtePostfxProjection* out);

}  // extern "C"
