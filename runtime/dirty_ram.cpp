// Coherence of RAM that holds code, the least the dispatcher needs: the interpreted-page bitmap.
#include "runtime/dirty_ram.h"

#include "runtime/memory.h"

extern "C" {
uint32_t g_dirty_ram_code_gen = 1;
uint32_t g_overlay_region_floor = 0x98000;
uint32_t g_text_image_lo = 0;
}

static uint32_t s_dirty_bitmap[64];

extern "C" int dirty_ram_is_dirty(uint32_t address) {
    if (address >= g_psx_ram_size) return 0;
    return (s_dirty_bitmap[address >> 17] >> ((address >> 12) & 31)) & 1;
}

extern "C" void dirty_ram_mark_executable_range(uint32_t address, uint32_t length) {
    const uint32_t size = g_psx_ram_size;
    if (length == 0 || address >= size) return;
    uint32_t last = address + length - 1;
    if (last < address || last >= size) last = size - 1;
    for (uint32_t page = address >> 12; page <= last >> 12; ++page) s_dirty_bitmap[page >> 5] |= 1u << (page & 31);
    ++g_dirty_ram_code_gen;
}

extern "C" uint32_t dirty_ram_get_bitmap_word(uint32_t index) { return index < 64 ? s_dirty_bitmap[index] : 0; }
