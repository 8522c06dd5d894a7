// The projection the geometry publishes for post-processing: written by RTPS/RTPT on the emulation
// thread, read under a sequence lock by the thread that presents.
#pragma once

#include <cstdint>

extern "C" {

struct GtePostfxProjection {
    uint32_t h;    // projection plane distance H
    int32_t ofx;   // screen offsets, 16.16 fixed point
    int32_t ofy;
};

// Turns publication on or off; no effect when the state does not change.
void gte_postfx_projection_enable(int on);
// Copies the latest published projection: 1 when publication is on and a consistent copy was
// read; else 0 with the record left as it was.
int gte_postfx_projection_read(GtePostfxProjection* out);

}  // extern "C"

namespace PSXZorv::GTE {

bool postfx_projection_on();
// Publishes H (as in the register), OFX and OFY when publication is on and anything changed.
void postfx_projection_publish(uint32_t h, int32_t ofx, int32_t ofy);

}  // namespace PSXZorv::GTE
