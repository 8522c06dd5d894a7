// Call contract: what a callee run natively must leave behind before interpretation goes on.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

extern uint64_t g_psx_bail_first;     // call bails raised
extern uint64_t g_psx_bail_resolved;  // call bails resolved

// 0 when the contract holds. With a call bail already raised, it is resolved (cleared, pc = 0)
// only when pc is the return address and r29 is the stack pointer from before the call. Without
// one, r29 must equal that stack pointer and r31 the return address; otherwise the bail is
// raised and recorded and pc becomes r31.
int psx_call_contract(CPUState* cpu, uint32_t return_address, uint32_t sp_before);

}  // extern "C"
