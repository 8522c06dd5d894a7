// The self-check's button masher: pseudo-random presses of port 1 from an xorshift32 generator.
#pragma once

#include <cstdint>

void selfcheck_mash_reset(bool enabled, uint32_t rate, uint32_t seed);
bool selfcheck_mash_enabled(void);
// Port 1's buttons (active low); one decision per frame boundary, the last buttons otherwise.
uint16_t selfcheck_mash_buttons(uint32_t boundary);
// Button changes since the reset.
uint32_t selfcheck_mash_changes(void);
// One generator step; a state whose first two steps give 0 steps to 0xA5A5A5A5.
uint32_t selfcheck_mash_step(uint32_t x);
