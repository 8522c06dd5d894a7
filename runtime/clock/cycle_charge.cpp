// Per-instruction cycle charges: the base cycle with load-window absorption, batched and
// immediate charges, all passed through the guest clock scale.
#include "runtime/clock/cycle_charge.h"

#include "runtime/clock/cycle_charge_inline.h"

extern "C" void psx_cpu_charge(uint32_t n) { cycle_charge::immediate(n); }
// The out-of-line copy of the inline charge, for callers that link against the name.
[[gnu::used]] static void (*const s_psx_cyc_charge)(uint32_t) = psx_cyc_charge;
extern "C" void psx_cyc_base(CPUState* cpu) { cycle_charge::base(cpu); }
