// The native call ring: the last 16,384 calls into overlay units, newest last.
#pragma once

#include <cstdint>

// Records a call of the unit function at physical `entry` (its expected CRC) and answers its slot.
uint32_t overlay_native_ring_begin(uint32_t entry, uint32_t expected_crc);
// Marks the call in `slot` as returned.
void overlay_native_ring_returned(uint32_t slot);
// Empties the ring (loader start-up).
void overlay_native_ring_reset(void);
// The "recent" array items from the newest call backwards, comma-separated, into `buffer` from
// `used` on, stopping at a slot never written, after the whole ring, or when the text reaches
// `size` - 140: the new length.
int overlay_native_ring_append(char* buffer, int size, int used);
