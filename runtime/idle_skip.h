// Idle skip: the two entry points the interrupt check calls.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Whether busy-wait loops are skipped (decided once).
int psx_idle_skip_is_enabled(void);
// A check with nothing deliverable at resume PC `pc`; may advance guest time.
void psx_idle_note_check(CPUState* cpu, uint32_t pc);

}  // extern "C"
