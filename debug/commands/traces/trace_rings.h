// The server's large trace rings: allocated zero-filled once per process, kept across stops.
// Nothing records into them until their tracers are built; the ring commands read their presence
// and capacity and zero their memory.
#pragma once

#include <cstddef>
#include <cstdint>

enum DebugTraceRing {
    kRingWrite,
    kRingBootWrite,
    kRingAllWrites,
    kRingWriteTransitions,
    kRingCallFocus,
    kRingMmio,
    kRingGp1,
    kRingRead,
    kRingFnEntry,
    kRingFnExit,
    kRingEvcbWalk,
    kDebugTraceRingCount,
};

// Allocates every ring not yet allocated; a ring whose allocation fails stays absent.
void debug_trace_rings_allocate(void);
bool debug_trace_ring_present(DebugTraceRing ring);
// Records a ring holds.
uint32_t debug_trace_ring_capacity(DebugTraceRing ring);
// Zeroes every byte of the ring; nothing when it is absent.
void debug_trace_ring_zero(DebugTraceRing ring);
// Frees every ring: all absent, as at process start (tests).
void debug_trace_rings_reset(void);
