// Coherence of RAM that holds code: dirty pages, the text image guard and overlay page watches.
#pragma once

#include <cstdint>

extern "C" {

// Raised whenever the dirty set may have grown or was replaced; starts at 1.
extern uint32_t g_dirty_ram_code_gen;
// Physical address below which RAM is not overlay space (0x98000), and the text image's low
// bound (0 while none is registered); read by the dispatcher's admission test.
extern uint32_t g_overlay_region_floor;
extern uint32_t g_text_image_lo;

// 1 when code at the physical address must run in the interpreter (its page is marked); 0
// beyond the RAM size.
int dirty_ram_is_dirty(uint32_t address);
// Marks the 4 KiB pages covering the range (clipped to RAM) and raises the generation.
void dirty_ram_mark_executable_range(uint32_t address, uint32_t length);
// At game start: unmarks the translated program's image pages, from the text image's low bound
// (at least 64 KiB) up to the overlay region floor.
void dirty_ram_clear_image_baseline(void);

// Clears dirty, text-modified, text-diverged and overlay-watch bitmaps, page generations and the
// dispatcher's page bitmaps, then raises the generation. Text image registration stays.
void dirty_ram_reset_for_boot(void);
uint32_t dirty_ram_get_bitmap(void);
uint32_t dirty_ram_get_bitmap_word(uint32_t index);

// Keeps `bytes` as the reference image of [start, start + length) clipped to the RAM size.
void dirty_ram_register_text_image(uint32_t start, const uint8_t* bytes, uint32_t length);
int dirty_ram_text_image_registered(void);
int dirty_ram_text_image_range(uint32_t* out_lo, uint32_t* out_hi);
uint32_t dirty_ram_text_modified_bitmap_word(uint32_t index);
uint32_t dirty_ram_text_diverged_bitmap_word(uint32_t index);
uint32_t dirty_ram_text_diverged_pages(void);

void overlay_watch_set_range(uint32_t address, uint32_t length);
void overlay_watch_clear_range(uint32_t address, uint32_t length);
// Sum of the write generations of the range's pages (0 for an empty range or one beyond RAM).
uint32_t overlay_watch_pagegen_sum(uint32_t address, uint32_t length);
// Called by every RAM store with the physical address and width.
void overlay_watch_note_write(uint32_t address, uint32_t width);

}  // extern "C"

// RAM-store side of the bookkeeping, called by the memory bus in its fixed order.
// Kernel area (P below 0x10000): dirty bit of the page, generation when newly set.
void dirty_ram_note_kernel_store(uint32_t address);
// Text-modified bit when the store lies inside the image and changes its bytes (little-endian value).
void dirty_ram_text_note_store(uint32_t address, uint32_t width, uint32_t value);
