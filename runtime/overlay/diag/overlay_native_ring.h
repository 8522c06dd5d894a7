// The native call ring (the last 16,384 calls into overlay units) and the hot-native table.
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

// The performance diagnostics flag (PSX_RUNTIME_PERF_DIAG at loader start-up); the hot-native
// table counts calls only while it is on.
void overlay_native_perf_diag_set(bool on);
// Counts a call of the unit function at physical `entry` (a slot held by another entry is taken
// over with count 1).
void overlay_native_hot_note(uint32_t entry);

extern "C" {
// The entry and call count of the hottest slot since the last sampling (entry 0 and count 0 with
// the diagnostics off or no calls); every count starts again at 0.
void overlay_loader_take_hot_native(uint32_t* entry, uint64_t* calls);
}
