// Coherence of RAM that holds code: dirty pages, the text image guard and overlay page watches.
#pragma once

#include <cstdint>

extern "C" {

// Raised whenever the dirty set may have grown or was replaced; starts at 1.
extern uint32_t g_dirty_ram_code_gen;
// Physical bounds set by start-up from the game's executable: RAM from 64 KiB up to the text
// image's low bound and from the floor up holds no translated code (0x10000 and 0x98000 until set).
extern uint32_t g_overlay_region_floor;
extern uint32_t g_text_image_lo;

// 1 when code at the guest address must run in the interpreter: it lies where RAM never holds
// translated code (from the overlay region floor up, or from 64 KiB up to the text image's low
// bound), or dirty_ram_page_marked says so; 0 beyond the RAM size.
int dirty_ram_is_dirty(uint32_t address);
// Marks the 4 KiB pages covering the range (clipped to RAM) and raises the generation.
void dirty_ram_mark_executable_range(uint32_t address, uint32_t length);
// At game start: unmarks the pages from the text image's low bound (at least 64 KiB) up to the
// overlay region floor (clipped to RAM). The generation stays.
void dirty_ram_clear_image_baseline(void);

// Clears dirty, text-modified, text-diverged and overlay-watch bitmaps, page generations and the
// dispatcher's page bitmaps, then raises the generation. Text image registration stays.
void dirty_ram_reset_for_boot(void);
uint32_t dirty_ram_get_bitmap(void);
uint32_t dirty_ram_get_bitmap_word(uint32_t index);
// Words the live RAM size uses: 16 for 2 MiB, 64 for 8 MiB.
uint32_t dirty_ram_get_bitmap_word_count(void);
// Replaces the dirty bitmap (savestate load): all words cleared, min(count, live words) copied in,
// generation raised.
void dirty_ram_set_bitmap_words(const uint32_t* words, uint32_t count);
// Tests only: forgets the environment switches read so far; the next use reads them again.
void dirty_ram_env_reset_for_test(void);

// Keeps a copy of `bytes` as the reference image of [start, start + length) clipped to the RAM
// size; clears the guard's bitmaps and counters. Ignored for null bytes, length 0 or a start
// beyond RAM.
void dirty_ram_register_text_image(uint32_t start, const uint8_t* bytes, uint32_t length);
int dirty_ram_text_image_registered(void);
int dirty_ram_text_image_range(uint32_t* out_lo, uint32_t* out_hi);
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t index);
uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t index);
uint32_t dirty_ram_text_diverged_pages(void);
uint64_t dirty_ram_text_native_blocked(void);
// The exact-mismatch count and the last record: range start, length, first differing address,
// RAM byte, image byte.
void dirty_ram_text_exact_mismatch_stats(uint64_t* out_count, uint32_t out_record[5]);


// The savestate subsystem's page check of a loaded image against the source text's page CRC-32s:
// marks the differing 4 KiB pages in `bitmap` and returns how many it newly marked.
typedef uint32_t (*DirtyRamSourceMismatchFn)(const uint8_t* image, uint32_t image_address, uint32_t image_size,
                                             const uint32_t* page_crcs, uint32_t page_crc_count,
                                             uint32_t text_address, uint32_t text_size, uint32_t* bitmap,
                                             uint32_t bitmap_words, uint32_t* first_page);
void dirty_ram_text_set_source_mismatch_fn(DirtyRamSourceMismatchFn fn);
// Marks the pages of the image that differ from the source the translated build was made from as
// foreign (no native running there while any is marked); returns the foreign page count.
uint32_t dirty_ram_text_note_source_image(const uint8_t* image, uint32_t address, uint32_t length,
                                          const uint32_t* page_crcs, uint32_t page_crc_count,
                                          uint32_t source_address, uint32_t source_length, uint32_t* first_page);
uint32_t dirty_ram_text_foreign_pages(void);
// 1 when code at this physical address may run natively: every changed page of its function
// still holds the image's bytes. A differing page is marked diverged and stays blocked.
int dirty_ram_text_native_ok(uint32_t address);
struct DirtyRamTextRange {
    uint32_t address;  // guest address
    uint32_t length;
};
// 1 when every record lies inside the image and, where a page of it changed, equals the image.
int dirty_ram_text_native_ok_ranges_from(const DirtyRamTextRange* records, uint32_t count);
int dirty_ram_text_native_ok_ranges(const DirtyRamTextRange* records, uint32_t count);
int dirty_ram_text_ref_overlaps(uint32_t address, uint32_t length);
// A host patch of game text meant to stay: the overlapping bytes enter the image and those pages
// lose their diverged bits. 0 when the image already held them.
int dirty_ram_text_bless(uint32_t address, const uint8_t* bytes, uint32_t length);
// After RAM was replaced: modified bits rebuilt from a comparison with the image, diverged cleared.
void dirty_ram_text_guard_resync_after_restore(void);

void overlay_watch_set_range(uint32_t address, uint32_t length);
void overlay_watch_clear_range(uint32_t address, uint32_t length);
// Sum of the write generations of the range's pages (0 for an empty range or one beyond RAM).
uint32_t overlay_watch_pagegen_sum(uint32_t address, uint32_t length);
// Called by every RAM store with the physical address and width.
void overlay_watch_note_write(uint32_t address, uint32_t width);
// After a savestate load: every page generation raised, the text guard resynchronised, kernel
// verdicts unchecked and the overlay loader told.
void overlay_watch_invalidate_after_ram_restore(void);

}  // extern "C"

// RAM-store side of the bookkeeping, called by the memory bus in its fixed order.
// Kernel area (P below 0x10000): dirty bit of the page, generation when newly set.
void dirty_ram_note_kernel_store(uint32_t address);
// Text-modified bit when the store lies inside the image and changes its bytes (little-endian value).
void dirty_ram_text_note_store(uint32_t address, uint32_t width, uint32_t value);

// Internal to the coherence files.
// PSX_FORCE_INTERP, read once.
bool dirty_ram_force_interp(void);
// The page of the guest address is marked, or PSX_FORCE_INTERP (64 KiB and up) or
// PSX_SHELLWIN_INTERP (0x30000..0x5AFFF) says so; false beyond the RAM size. The dispatcher's
// admission and follow tests, which handle the uncovered regions themselves.
bool dirty_ram_page_marked(uint32_t address);
void dirty_ram_text_reset_bitmaps(void);
