// The event ring as one JSON array, oldest record first.
#include <cinttypes>
#include <cstdio>

#include "runtime/trace/event_ring.h"

extern "C" int event_ring_dump_stream(FILE* out) {
    if (out == nullptr) return -1;
    uint64_t total = 0;
    const EventRingEntry* ring = event_ring_entries(&total);
    const uint64_t oldest = total > EVENT_RING_SIZE ? total - EVENT_RING_SIZE : 0;
    if (std::fputc('[', out) == EOF) return -1;
    for (uint64_t seq = oldest; seq < total; ++seq) {
        const EventRingEntry& e = ring[seq % EVENT_RING_SIZE];
        if (std::fprintf(out,
                         "%s{\"seq\":%" PRIu64 ",\"cycle\":%" PRIu64 ",\"kind\":%u,\"detail\":%u,\"mode\":%u,\"pc\":%u,"
                         "\"func\":%u,\"ovl\":%u,\"istat\":%u,\"imask\":%u,\"aux\":%u}",
                         seq == oldest ? "" : ",", e.seq, e.cycle, unsigned(e.kind), unsigned(e.detail),
                         unsigned(e.mode), e.pc, e.func, e.ovl, e.istat, e.imask, e.aux) < 0) {
            return -1;
        }
    }
    return std::fputs("]\n", out) == EOF ? -1 : 0;
}
