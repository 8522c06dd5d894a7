// Slice planning under the reference GPU model: the cycles a block may take, estimated from its
// words, and whether it reads a GTE value the model delays.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

enum SliceBoundMode {
    SLICE_BOUND_DEFAULT = 0,  // quick upper bound, then the words at a fixed access cost
    SLICE_BOUND_ICACHE = 1,   // the block's facts with the instruction-cache refills
    SLICE_BOUND_NONE = 2,     // no estimate: bound 0
    SLICE_BOUND_NOSTEAL = 3,  // as the default, at the stall-aware access cost
};

// PSX_SLICE_BOUND: "icache", "none", "nosteal"; anything else or unset is the default.
SliceBoundMode slice_bound_mode_from_text(const char* text);

// The bound of a block of `count` words at block_pc lying in the first 2 MiB, with `access_cost`
// cycles per load; saturates at 0xFFFFFFFF. The default modes read the words only when the quick
// bound reaches the deadline. `*gte_value_delay` (icache mode only) is set from the facts.
uint32_t slice_bound_estimate(const CPUState* cpu, SliceBoundMode mode, uint32_t block_pc, uint32_t count,
                              uint32_t deadline, uint32_t access_cost, bool* gte_value_delay);

// Whether the block reads a GTE register into a CPU register (MFC2 or CFC2 with rt != 0); always
// for blocks longer than 0x80000 words or running past the first 2 MiB.
bool slice_block_reads_gte_value(uint32_t block_pc, uint32_t count);

// Times the block facts were counted (no facts are cached).
uint64_t slice_bound_facts_uncached(void);
// Tests only: that count at 0.
void slice_bound_reset_for_test(void);
