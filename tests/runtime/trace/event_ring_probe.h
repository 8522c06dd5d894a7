// Test helper: the event-ring records written since a mark, as (kind, detail, aux) triples.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "runtime/trace/event_ring.h"

namespace ringtest {

using Record = std::tuple<uint16_t, uint8_t, uint32_t>;

inline uint64_t mark() {
    uint64_t total = 0;
    event_ring_entries(&total);
    return total;
}

inline std::vector<Record> since(uint64_t mark_total) {
    uint64_t total = 0;
    const EventRingEntry* ring = event_ring_entries(&total);
    std::vector<Record> out;
    for (uint64_t n = mark_total; n < total; ++n) {
        const EventRingEntry& e = ring[n % EVENT_RING_SIZE];
        out.emplace_back(e.kind, e.detail, e.aux);
    }
    return out;
}

}  // namespace ringtest
