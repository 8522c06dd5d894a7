// GTE fast paths on the stored register words for the commands that run most often.
#pragma once

#include <cstdint>

#include "gpu/gte/gte_hooks.h"
#include "runtime/cpu_state.h"

namespace PSXZorv::GTE {

using FastCommandFn = void (*)(CPUState* cpu, uint32_t command);

// The fast path of each command number (bits 5..0 of the command) for each value of
// g_gte_hooks, null where the general path must run. Paths for a non-zero word call the same
// hooks as the general path but pgxp_gte_op_end, which stays with the caller; paths for 0 call
// none. Row 0's RTPS and RTPT entries follow gte_set_avx2.
struct FastCommands {
    FastCommandFn fn[GTE_HOOKS_ALL + 1][64];
};
extern FastCommands gte_fast_commands;

// The fast path of command number op for the hooks now wanted, or null.
inline FastCommandFn gte_fast_command(uint32_t op) { return gte_fast_commands.fn[g_gte_hooks & GTE_HOOKS_ALL][op]; }

// Turns the 256-bit projection off (0), or back on (1) where the CPU has AVX2; while it is off the
// scalar projection leaves the same words.
void gte_set_avx2(int on);

}  // namespace PSXZorv::GTE
