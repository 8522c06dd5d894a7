// Runs of block programs on the whole machine: the start of each run and the code module through
// which a run goes the interpreter-backed route.
#pragma once

#include "runtime/bios/bios_registry.h"
#include "runtime/cpu_state.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/icache.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace block_run {

// The interpreter-backed code module: its dispatch and calls run on the interpreter.
inline const PsxBiosImage kBackendImage = {0, 0, 0, 0, 0, 524288, 0, 0, "", "interp", 1, 0};
inline const PsxBiosBackend kBackend = {&kBackendImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call,
                                        nullptr, 0, nullptr, 0, nullptr};

// The machine at power-on with `cpu` as the bus's CPU and its interrupts routed, the instruction
// cache reset and on when `icache`, and the exact-only mode when `exact`.
inline void boot(CPUState& cpu, bool icache, bool exact) {
    testsupport::reset_machine();
    memtest::boot();
    testsupport::install_guest_cpu(cpu);
    testsupport::route_guest_interrupts(cpu);
    psx_icache_reset();
    g_psx_icache_active = icache ? 1 : 0;
    interp_set_exact_only(exact ? 1 : 0);
}

}  // namespace block_run
