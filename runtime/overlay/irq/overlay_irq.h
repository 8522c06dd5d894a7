// Interrupt checks that running native units ask for: suppression, rate limit, guest-cycle budget,
// CD-ROM skip and deferral, the post-dispatch pump and the six decision counters.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Slots 1 and 2 of the services record: each call lands in exactly one decision counter.
void overlay_ci_wrapper(CPUState* cpu);
void overlay_ci_at_wrapper(CPUState* cpu, uint32_t pc);
// After every native call: an interrupt check when the post-dispatch pump is on.
void overlay_post_dispatch_irq_pump(CPUState* cpu);

// Suppression on with its rate limit (0 = every check suppressed, n = every n-th goes through);
// zeroes the call counter and the skipped count.
void overlay_loader_set_irq_suppress(int on, int rate_limit);
void overlay_loader_get_irq_suppress(int* on, int* rate_limit, uint64_t* suppressed);
// Deferred in a unit, suppressed, none pending, masked by SR, delivery not needed, delivered.
void overlay_loader_get_ci_skip_diag(uint64_t* unit, uint64_t* suppressed, uint64_t* none, uint64_t* sr, uint64_t* delivery,
                                     uint64_t* entered);

}  // extern "C"

// The start-up switches behind them; the budget and the pump forget the last-check cycle.
void overlay_irq_set_budget(uint32_t guest_cycles);
void overlay_irq_set_cdrom_skip(int on);
void overlay_irq_set_cdrom_defer(int on);
void overlay_irq_set_post_pump(int on);
// Everything off and every counter 0; PSX_OVERLAY_UNIT_IRQ_DEFER is read again on next use.
void overlay_irq_reset(void);
