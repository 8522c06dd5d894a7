// Per-instruction cycle charges: the base cycle with load-window absorption, batched and
// immediate charges, all passed through the guest clock scale.
#pragma once

#include <cstdint>

// psx_cyc_charge, n guest-CPU cycles through the local accumulator or the batch, is inline there.
#include "runtime/clock/cycle_charge_inline.h"
#include "runtime/cpu_state.h"

extern "C" {

// The instruction's own cycle: absorbed by the load window's delay byte when it is non-zero.
void psx_cyc_base(CPUState* cpu);
// n guest-CPU cycles folded in at once (any open batch with them).
void psx_cpu_charge(uint32_t n);

}  // extern "C"
