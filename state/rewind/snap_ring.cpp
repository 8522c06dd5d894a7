// Snapshot ring: slot choice, recycling capture and the tick queries.
#include "state/rewind/snap_ring.h"

#include <cstdlib>
#include <cstring>

#include "state/savestates/boot_state.h"

namespace {

constexpr uint32_t kDefaultDepth = 40;
constexpr uint32_t kMaxDepth = 512;

void free_slot(RbeSnapSlot* slot) {
    std::free(slot->buffer);
    std::memset(slot, 0, sizeof *slot);
}

// The slot for tick: the one holding it, else a free one from next on, else the oldest tick
// (the highest index among equals), which is evicted. Sets *was_free.
uint32_t choose_slot(RbeSnapRing* ring, uint32_t tick, bool* was_free) {
    *was_free = false;
    for (uint32_t i = 0; i < ring->depth; ++i) {
        if (ring->entries[i].used && ring->entries[i].tick == tick) return i;
    }
    if (ring->count < ring->depth) {
        for (uint32_t n = 0; n < ring->depth; ++n) {
            const uint32_t i = (ring->next + n) % ring->depth;
            if (!ring->entries[i].used) {
                ring->next = (i + 1) % ring->depth;
                *was_free = true;
                return i;
            }
        }
    }
    uint32_t oldest = 0;
    bool found = false;
    for (uint32_t i = 0; i < ring->depth; ++i) {
        if (ring->entries[i].used && (!found || ring->entries[i].tick <= ring->entries[oldest].tick)) {
            oldest = i;
            found = true;
        }
    }
    ring->next = (oldest + 1) % ring->depth;
    return oldest;
}

struct RingCaptureArgs {
    const CPUState* cpu;
    uint32_t integrity;
    uint32_t entry;
};

int capture_machine(void* user, uint32_t, uint8_t** buffer, size_t* capacity, size_t* size) {
    const RingCaptureArgs* a = static_cast<const RingCaptureArgs*>(user);
    return boot_state_capture_raw(a->cpu, a->integrity, a->entry, buffer, capacity, size);
}

}  // namespace

RbeSnapRing* rbe_snap_ring_create(uint32_t depth) {
    depth = depth == 0 ? kDefaultDepth : (depth > kMaxDepth ? kMaxDepth : depth);
    RbeSnapRing* ring = static_cast<RbeSnapRing*>(std::calloc(1, sizeof(RbeSnapRing)));
    if (ring == nullptr) return nullptr;
    ring->entries = static_cast<RbeSnapSlot*>(std::calloc(depth, sizeof(RbeSnapSlot)));
    if (ring->entries == nullptr) {
        std::free(ring);
        return nullptr;
    }
    ring->depth = depth;
    return ring;
}

void rbe_snap_ring_destroy(RbeSnapRing* ring) {
    if (ring == nullptr) return;
    rbe_snap_ring_clear(ring);
    std::free(ring->entries);
    std::free(ring);
}

void rbe_snap_ring_clear(RbeSnapRing* ring) {
    if (ring == nullptr) return;
    for (uint32_t i = 0; i < ring->depth; ++i) free_slot(&ring->entries[i]);
    free_slot(&ring->spare);
    ring->count = 0;
    ring->next = 0;
}

uint32_t rbe_snap_ring_depth(const RbeSnapRing* ring) { return ring != nullptr ? ring->depth : 0; }
uint32_t rbe_snap_ring_count(const RbeSnapRing* ring) { return ring != nullptr ? ring->count : 0; }

static const RbeSnapSlot* find_tick(const RbeSnapRing* ring, uint32_t tick) {
    if (ring == nullptr) return nullptr;
    for (uint32_t i = 0; i < ring->depth; ++i) {
        if (ring->entries[i].used && ring->entries[i].tick == tick) return &ring->entries[i];
    }
    return nullptr;
}

int rbe_snap_ring_has(const RbeSnapRing* ring, uint32_t tick) { return find_tick(ring, tick) != nullptr; }

const uint8_t* rbe_snap_ring_peek(const RbeSnapRing* ring, uint32_t tick, size_t* size) {
    const RbeSnapSlot* slot = find_tick(ring, tick);
    if (size != nullptr) *size = slot != nullptr ? size_t(slot->size) : 0;
    return slot != nullptr ? slot->buffer : nullptr;
}

int rbe_snap_ring_store(RbeSnapRing* ring, uint32_t tick, uint8_t* buffer, size_t size) {
    if (ring == nullptr || buffer == nullptr || size == 0) {
        std::free(buffer);
        return 0;
    }
    bool was_free = false;
    RbeSnapSlot* slot = &ring->entries[choose_slot(ring, tick, &was_free)];
    std::free(slot->buffer);
    *slot = {1, tick, buffer, size, size};
    if (was_free) ++ring->count;
    return 1;
}

int rbe_snap_ring_save(RbeSnapRing* ring, uint32_t tick, const RbeSnapProducer* producer) {
    if (ring == nullptr || producer == nullptr || producer->produce == nullptr) return 0;
    uint8_t* buffer = nullptr;
    size_t size = 0;
    if (!producer->produce(producer->user, tick, &buffer, &size) || buffer == nullptr || size == 0) {
        std::free(buffer);
        return 0;
    }
    return rbe_snap_ring_store(ring, tick, buffer, size);
}

int rbe_snap_ring_capture(RbeSnapRing* ring, uint32_t tick, RbeSnapCaptureFn capture, void* user) {
    if (ring == nullptr || capture == nullptr) return 0;
    RbeSnapSlot& spare = ring->spare;
    size_t capacity = size_t(spare.capacity);
    size_t written = 0;
    const int ok = capture(user, tick, &spare.buffer, &capacity, &written);
    spare.capacity = capacity;
    if (!ok || spare.buffer == nullptr) {
        spare.size = 0;
        if (spare.buffer == nullptr) spare.capacity = 0;
        return 0;
    }
    if (written == 0 || written > spare.capacity) {
        spare.size = 0;
        return 0;
    }
    bool was_free = false;
    RbeSnapSlot* slot = &ring->entries[choose_slot(ring, tick, &was_free)];
    const RbeSnapSlot previous = *slot;
    *slot = {1, tick, spare.buffer, written, spare.capacity};
    spare = {0, 0, previous.buffer, 0, previous.capacity};
    if (was_free) ++ring->count;
    return 1;
}

int rbe_snap_ring_load(const RbeSnapRing* ring, uint32_t tick, const RbeSnapConsumer* consumer) {
    if (consumer == nullptr || consumer->consume == nullptr) return 0;
    const RbeSnapSlot* slot = find_tick(ring, tick);
    if (slot == nullptr || slot->buffer == nullptr || slot->size == 0) return 0;
    return consumer->consume(consumer->user, tick, slot->buffer, size_t(slot->size));
}

int rbe_snap_ring_drop_tick(RbeSnapRing* ring, uint32_t tick) {
    RbeSnapSlot* slot = const_cast<RbeSnapSlot*>(find_tick(ring, tick));
    if (slot == nullptr) return 0;
    free_slot(slot);
    if (ring->count > 0) --ring->count;
    return 1;
}

uint32_t rbe_snap_ring_drop_after(RbeSnapRing* ring, uint32_t tick) {
    if (ring == nullptr) return 0;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < ring->depth; ++i) {
        if (!ring->entries[i].used || ring->entries[i].tick <= tick) continue;
        free_slot(&ring->entries[i]);
        if (ring->count > 0) --ring->count;
        ++dropped;
    }
    return dropped;
}

uint32_t rbe_snap_ring_oldest_tick(const RbeSnapRing* ring) {
    uint32_t result = 0;
    bool found = false;
    for (uint32_t i = 0; ring != nullptr && i < ring->depth; ++i) {
        if (ring->entries[i].used && (!found || ring->entries[i].tick < result)) {
            result = ring->entries[i].tick;
            found = true;
        }
    }
    return result;
}

uint32_t rbe_snap_ring_newest_tick(const RbeSnapRing* ring) {
    uint32_t result = 0;
    for (uint32_t i = 0; ring != nullptr && i < ring->depth; ++i) {
        if (ring->entries[i].used && ring->entries[i].tick > result) result = ring->entries[i].tick;
    }
    return result;
}

int psx_capture_ring_save(RbeSnapRing* ring, uint32_t tick, const CPUState* cpu, uint32_t integrity, uint32_t entry) {
    RingCaptureArgs args = {cpu, integrity, entry};
    return rbe_snap_ring_capture(ring, tick, capture_machine, &args);
}
