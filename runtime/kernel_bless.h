// Kernel bless: per kernel body, whether its RAM bytes still equal the ROM they were copied from.
#pragma once

#include <cstdint>

extern "C" {

constexpr uint32_t PSX_KBLESS_MAX_ENTRIES = 0x4000;

// -1 undecided, 0 off, 1 on.
int psx_kernel_bless_state(void);
const char* psx_kernel_bless_off_reason(void);
// Back to undecided: empty window, no patch ranges, flags off, reason "", every verdict unchecked.
void psx_kernel_bless_reset_for_boot(void);
// Every verdict back to unchecked.
void psx_kernel_bless_resync_after_restore(void);
// Eight counters: entries, clean, mismatch, native_hits, verifies, invalidations, patch_ranges, patch_skips.
void psx_kernel_bless_stats(uint64_t out[8]);

}  // extern "C"

// A RAM store at physical `address` (below 0x10000): bodies containing it lose their verdict.
void kernel_bless_note_store(uint32_t address);
// Every non-zero verdict back to unchecked when bless is on and the window starts in the first
// 16 bytes and is non-empty (the low boot scratch was cleared).
void kernel_bless_note_low_scratch_cleared(void);
