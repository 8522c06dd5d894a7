// A machine booted afresh for a guest program that the clock tests run twice and compare.
#pragma once

#include "runtime/clock/vblank_clock.h"
#include "runtime/cpu_state.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace clocktest {

// Resets the whole runtime and boots the bus, with `cpu` installed for the guest and its
// interrupts routed: each run starts from the same machine.
inline void boot_for_guest_run(CPUState& cpu) {
    testsupport::reset_runtime();
    memtest::boot();
    testsupport::install_guest_cpu(cpu);
    testsupport::route_guest_interrupts(cpu);
    interrupts_init();
}

}  // namespace clocktest
