// GTE fast paths on the stored register words for the commands that run most often.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

namespace PSXZorv::GTE {

// Runs command number op (bits 5..0 of command) when it has a fast path and returns true; false
// leaves cpu untouched. While g_gte_hooks has a bit set it calls the same hooks as the general
// path (pgxp_gte_op_end included); while it is 0 it calls none.
bool gte_fast_execute(CPUState* cpu, uint32_t op, uint32_t command);

}  // namespace PSXZorv::GTE
