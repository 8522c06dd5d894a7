// Title re-entry statistics: per-frame dispatch counts of two of the title's own functions, a ring
// of the last 32 finished frames and the largest count, reported to the crash dump as JSON.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Counts a dispatch of physical `target` when it is one of the two addresses.
void title_reentry_note(uint32_t target);
// Member lines of the three statistics ("reentry_interp_", "dispatch_" and the address), each
// ending with a comma and a line break; returns the length written.
int dirty_ram_re954_json(char* buffer, size_t size);

}  // extern "C"

// The two watched addresses (title data: 0 watches nothing); physical. This title names none, so
// only tests set them, through this.
void title_reentry_set_addresses(uint32_t first, uint32_t second);
uint32_t title_reentry_first_address(void);
// No counts, both addresses 0 (tests).
void title_reentry_reset(void);
