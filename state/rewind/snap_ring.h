// Snapshot ring: a bounded set of savestate buffers tagged with 32-bit ticks, whose buffers are
// recycled from one capture to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct RbeSnapSlot {
    uint32_t used;
    uint32_t tick;
    uint8_t* buffer;  // owned by the ring
    uint64_t size;
    uint64_t capacity;
};

struct RbeSnapRing {
    RbeSnapSlot* entries;
    uint32_t depth;
    uint32_t count;
    uint32_t next;
    RbeSnapSlot spare;  // never listed; the buffer the next capture writes into
};

// Fills *buffer / *size with a finished snapshot the ring then owns; non-zero on success.
struct RbeSnapProducer {
    int (*produce)(void* user, uint32_t tick, uint8_t** buffer, size_t* size);
    void* user;
};
// Writes into *buffer (capacity *capacity; both may be reallocated) and sets *size; non-zero on success.
typedef int (*RbeSnapCaptureFn)(void* user, uint32_t tick, uint8_t** buffer, size_t* capacity, size_t* size);
struct RbeSnapConsumer {
    int (*consume)(void* user, uint32_t tick, const uint8_t* buffer, size_t size);
    void* user;
};

// Depth 0 gives 40; larger depths are capped at 512. Null when an allocation fails.
RbeSnapRing* rbe_snap_ring_create(uint32_t depth);
void rbe_snap_ring_destroy(RbeSnapRing* ring);
void rbe_snap_ring_clear(RbeSnapRing* ring);
uint32_t rbe_snap_ring_depth(const RbeSnapRing* ring);
uint32_t rbe_snap_ring_count(const RbeSnapRing* ring);
int rbe_snap_ring_has(const RbeSnapRing* ring, uint32_t tick);
// The buffer stays the ring's.
const uint8_t* rbe_snap_ring_peek(const RbeSnapRing* ring, uint32_t tick, size_t* size);
// Takes ownership of buffer; on failure it is freed and 0 returned.
int rbe_snap_ring_store(RbeSnapRing* ring, uint32_t tick, uint8_t* buffer, size_t size);
int rbe_snap_ring_save(RbeSnapRing* ring, uint32_t tick, const RbeSnapProducer* producer);
// Captures into the spare's buffer and swaps it with the chosen slot's; allocates nothing itself.
int rbe_snap_ring_capture(RbeSnapRing* ring, uint32_t tick, RbeSnapCaptureFn capture, void* user);
int rbe_snap_ring_load(const RbeSnapRing* ring, uint32_t tick, const RbeSnapConsumer* consumer);
int rbe_snap_ring_drop_tick(RbeSnapRing* ring, uint32_t tick);
uint32_t rbe_snap_ring_drop_after(RbeSnapRing* ring, uint32_t tick);
uint32_t rbe_snap_ring_oldest_tick(const RbeSnapRing* ring);
uint32_t rbe_snap_ring_newest_tick(const RbeSnapRing* ring);

// A recycling capture of the whole machine (raw container).
int psx_capture_ring_save(RbeSnapRing* ring, uint32_t tick, const CPUState* cpu, uint32_t integrity, uint32_t entry);

}  // extern "C"
