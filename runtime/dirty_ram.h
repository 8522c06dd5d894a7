// Coherence of RAM that holds code: the pages whose code must be interpreted.
#pragma once

#include <cstdint>

extern "C" {

// Raised whenever the set of interpreted pages changes.
extern uint32_t g_dirty_ram_code_gen;
// Physical address below which RAM is not overlay space, and the text image's low bound.
extern uint32_t g_overlay_region_floor;
extern uint32_t g_text_image_lo;

// 1 when code at the physical address must run in the interpreter (its 4 KiB page is marked).
int dirty_ram_is_dirty(uint32_t address);
// Marks the 4 KiB pages covering the range (clipped to RAM) and raises the generation.
void dirty_ram_mark_executable_range(uint32_t address, uint32_t length);
uint32_t dirty_ram_get_bitmap_word(uint32_t index);

}  // extern "C"
