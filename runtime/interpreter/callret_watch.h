// Call/return watch: a ring of the calls made from a window of guest code and how they ended.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct CallretRecord {
    uint64_t cycle;
    uint32_t frame;
    uint32_t site_pc;
    uint32_t target;
    uint32_t sp_before;  // r29, r31, r16, r19 at the call
    uint32_t ra_before;
    uint32_t s0_before;
    uint32_t s3_before;
    uint32_t outcome;
    uint32_t pc_after;  // pc, r31, r29, r16, r19, r2 at the return
    uint32_t ra_after;
    uint32_t sp_after;
    uint32_t s0_after;
    uint32_t s3_after;
    uint32_t v0_after;
    uint32_t bail;
    uint32_t rfe_pending;
    uint32_t escape_reason;
    uint32_t in_exception;
    uint32_t static_hits_delta;  // the three deltas hold their start values until the call ends
    uint32_t blocks_delta;
    uint32_t deliveries_delta;
    uint32_t last_func;
};
enum { CALLRET_RING_SIZE = 64 };
enum : uint32_t { CALLRET_NOT_RECORDING = 0xFFFFFFFFu };

extern uint32_t g_callret_lo;  // the window of call-site PCs, [lo, hi)
extern uint32_t g_callret_hi;
extern uint64_t g_callret_seq;
extern CallretRecord g_callret_ring[CALLRET_RING_SIZE];

// Whether the window is non-empty (lo < hi).
int callret_armed(void);
// Opens the record of a call from site_pc (ring slot = sequence mod 64) when the window holds
// site_pc; CALLRET_NOT_RECORDING otherwise.
uint32_t callret_begin(CPUState* cpu, uint32_t site_pc, uint32_t target);
// Completes the record in `slot` with the outcome code; CALLRET_NOT_RECORDING is ignored.
void callret_end(uint32_t slot, CPUState* cpu, uint32_t outcome);

}  // extern "C"

static_assert(sizeof(CallretRecord) == 96);
