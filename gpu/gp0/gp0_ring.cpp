// GP0 command ring: not kept in this runtime.
#include "gpu/gp0/gp0_ring.h"

extern "C" uint64_t gpu_gp0_ring_total(void) { return 0; }
extern "C" uint32_t gpu_gp0_ring_capacity(void) { return 0; }
extern "C" uint32_t gpu_gp0_ring_max_words(void) { return 12; }  // the words an entry holds
extern "C" void gpu_gp0_ring_set_frozen(int) {}

extern "C" void gpu_gp0_ring_frame_span(uint32_t* oldest, uint32_t* newest) {
    if (oldest != nullptr) *oldest = 0;
    if (newest != nullptr) *newest = 0;
}

extern "C" int gpu_gp0_ring_dump_frame(uint32_t, Gp0RingEntry*, int) { return 0; }
