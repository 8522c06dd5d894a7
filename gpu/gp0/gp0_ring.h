// Ring of recorded GP0 commands per frame. This runtime records none: the totals are 0, a frame
// dump finds no entries and freezing changes nothing.
#pragma once

#include <cstdint>

extern "C" {

struct Gp0RingEntry {
    uint32_t seq;
    uint32_t src;
    uint32_t pc;
    uint32_t func;
    uint32_t ra;
    uint8_t op;
    uint8_t nwords;
    uint16_t ot;
    uint32_t w[12];
    uint32_t bld[6];  // command byte 0x80 only
    uint32_t csp;     // command byte 0x80 only
    uint32_t frame;
};
static_assert(sizeof(Gp0RingEntry) == 104);

uint64_t gpu_gp0_ring_total(void);
uint32_t gpu_gp0_ring_capacity(void);
uint32_t gpu_gp0_ring_max_words(void);
void gpu_gp0_ring_set_frozen(int frozen);
// Oldest and newest frame held.
void gpu_gp0_ring_frame_span(uint32_t* oldest, uint32_t* newest);
// Copies up to `max` entries of `frame` into `out`; the number copied.
int gpu_gp0_ring_dump_frame(uint32_t frame, Gp0RingEntry* out, int max);

}  // extern "C"
