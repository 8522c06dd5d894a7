// The translation's per-dispatch hook: fixed-address patches, then the argument-register scan.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {
// Called at every guest function dispatch with the CPU context and the dispatched function.
void text_xlate_on_dispatch(CPUState* cpu, uint32_t pc);
}

// The separator pass over the given RAM block; the caller holds g_mtx.
void msg_seps_patch_locked(uint8_t* ram);

// The register scan of one dispatch (capture and redirection).
void xlate_scan_registers(CPUState* cpu, uint32_t pc, uint8_t* ram);
