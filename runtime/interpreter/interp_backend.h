// Interpreter-backed code module: the dispatch and call entries of a backend whose guest code is
// not translated, so every guest address runs through the R3000A interpreter.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Runs guest code from pc until control reaches PC 0, which ends the guest program (the reset
// state's return address is 0); cpu->pc is then 0. Entered at an exception vector (physical
// 0x80 or 0x1FC00180), it also returns when the handler's RFE transfers control, with cpu->pc
// holding the PC the handler returned to.
void psx_interp_backend_dispatch(CPUState* cpu, uint32_t pc);

// Calls the guest function at target as a subroutine: returns with cpu->pc 0 when control comes
// back to return_address with the stack pointer of the call. When the guest program ends inside
// the call, every open run unwinds and returns with cpu->pc 0 as well.
void psx_interp_backend_dispatch_call(CPUState* cpu, uint32_t target, uint32_t return_address);

}  // extern "C"

// dirty_ram_nonlocal_call while this is the active code module (psx_bios_active's dispatch_call is
// psx_interp_backend_dispatch_call): the same outcome code, bookkeeping and hooks, without the
// forwarding calls; cpu->pc is the return address when the call returned and interpretation goes on.
uint32_t interp_backend_nonlocal_call(CPUState* cpu, uint32_t target, uint32_t return_address);
