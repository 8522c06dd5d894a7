// The server's large trace rings: allocated zero-filled once per process, kept across stops.
#include "debug/commands/traces/trace_rings.h"

#include <sys/mman.h>

namespace {

struct RingShape {
    uint32_t records;
    uint32_t record_bytes;
};

constexpr RingShape kShapes[kDebugTraceRingCount] = {
    {262144, 104},   // write trace
    {262144, 104},   // boot write trace
    {4194304, 32},   // all writes
    {1048576, 72},   // write transitions
    {1048576, 208},  // call focus
    {262144, 80},    // MMIO accesses
    {524288, 80},    // GP1 writes
    {262144, 80},    // read trace
    {262144, 72},    // function entries
    {262144, 40},    // function exits
    {4096, 960},     // event-control-block walks
};

void* s_rings[kDebugTraceRingCount] = {};

size_t ring_bytes(int ring) { return size_t(kShapes[ring].records) * kShapes[ring].record_bytes; }

}  // namespace

// Anonymous mappings: the 570 MiB cost address space only until a page is written.
void debug_trace_rings_allocate(void) {
    for (int ring = 0; ring < kDebugTraceRingCount; ++ring) {
        if (s_rings[ring] != nullptr) continue;
        void* memory = mmap(nullptr, ring_bytes(ring), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                            -1, 0);
        s_rings[ring] = memory == MAP_FAILED ? nullptr : memory;
    }
}

bool debug_trace_ring_present(DebugTraceRing ring) { return s_rings[ring] != nullptr; }

uint32_t debug_trace_ring_capacity(DebugTraceRing ring) { return kShapes[ring].records; }

// Dropping the pages of a private anonymous mapping reads them back as zeros, without writing the
// ring's hundreds of megabytes on the emulation thread.
void debug_trace_ring_zero(DebugTraceRing ring) {
    if (s_rings[ring] != nullptr) madvise(s_rings[ring], ring_bytes(ring), MADV_DONTNEED);
}

void debug_trace_rings_reset(void) {
    for (int ring = 0; ring < kDebugTraceRingCount; ++ring) {
        if (s_rings[ring] != nullptr) munmap(s_rings[ring], ring_bytes(ring));
        s_rings[ring] = nullptr;
    }
}
