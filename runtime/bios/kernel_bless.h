// Kernel bless: per kernel body, whether its RAM bytes still equal the ROM they were copied from.
#pragma once

#include <cstdint>

#include "runtime/bios/bios_registry.h"

extern "C" {

constexpr uint32_t PSX_KBLESS_MAX_ENTRIES = 0x4000;

// 1 when the body keyed by physical address `key` may run as translated code. Decides bless on
// the first query after a reset (a table over capacity or a window past the ROM end is fatal).
int psx_kernel_bless_dispatchable(uint32_t key);
// 1 when a cached patch range ends exactly at `address` (never decides).
int psx_kernel_patch_range_ends_at(uint32_t address);
// 0 while bless is off; else 1 when a cached patch range overlaps [address, address + length).
int psx_kernel_patch_range_overlaps(uint32_t address, uint32_t length);
// 1 when RAM [start, end) differs from the ROM outside the patch ranges; counts one patch skip per
// range stepped over into `skips` when it is non-null.
int psx_kernel_patch_cmp(const PsxBiosPatchRange* ranges, uint32_t count, const uint8_t* ram, const uint8_t* rom,
                         uint32_t window_lo, uint32_t rom_offset, uint32_t start, uint32_t end, uint64_t* skips);
int psx_kernel_patch_ends_at(const PsxBiosPatchRange* ranges, uint32_t count, uint32_t address);
int psx_kernel_patch_overlaps(const PsxBiosPatchRange* ranges, uint32_t count, uint32_t address, uint32_t length);
// A host-side bulk write into RAM: refreshes the low-RAM shadow, has the interpreter's blocks
// compared with RAM again and, when the range overlaps the window of an active bless, sends every
// verdict back to unchecked.
void psx_kernel_bless_note_range(uint32_t address, uint32_t length);

// -1 undecided, 0 off, 1 on.
int psx_kernel_bless_state(void);
const char* psx_kernel_bless_off_reason(void);
// Back to undecided: empty window, no patch ranges, flags off, reason "", every verdict unchecked.
void psx_kernel_bless_reset_for_boot(void);
// Every verdict back to unchecked.
void psx_kernel_bless_resync_after_restore(void);
// Eight counters: entries, clean, mismatch, native_hits, verifies, invalidations, patch_ranges, patch_skips.
void psx_kernel_bless_stats(uint64_t out[8]);
// Five counters: paranoid flag, checks, bytes, stale clean, stale mismatch.
void psx_kernel_bless_paranoid_stats(uint64_t out[5]);
// Whether the active body table fits the verdict capacity; writes the count and the capacity.
int psx_kernel_bless_table_fits(uint32_t* out_count, uint32_t* out_capacity);
// Tests only: forgets the environment switches read so far; the next decision reads them again.
void psx_kernel_bless_env_reset_for_test(void);

}  // extern "C"

// A RAM store at physical `address` (below 0x10000): bodies containing it lose their verdict.
void kernel_bless_note_store(uint32_t address);
// Every non-zero verdict back to unchecked when bless is on and the window starts in the first
// 16 bytes and is non-empty (the low boot scratch was cleared).
void kernel_bless_note_low_scratch_cleared(void);
