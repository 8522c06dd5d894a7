// Page bitmaps of the coherence bookkeeping: one bit per 4 KiB page of 8 MiB in 64 words.
#pragma once

#include <cstdint>

#include "runtime/memory/memory.h"

namespace dirty_bits {

constexpr uint32_t kWords = 64;
constexpr uint32_t kPages = 2048;

inline bool test(const uint32_t* bitmap, uint32_t page) { return (bitmap[page >> 5] >> (page & 31)) & 1; }
inline void set(uint32_t* bitmap, uint32_t page) { bitmap[page >> 5] |= 1u << (page & 31); }
inline void clear(uint32_t* bitmap, uint32_t page) { bitmap[page >> 5] &= ~(1u << (page & 31)); }

// Pages [first, last] of a range clipped to the RAM size; false when nothing remains. An end past
// 32 bits clips to the RAM end too.
inline bool clip_pages(uint32_t address, uint32_t length, uint32_t* first, uint32_t* last) {
    const uint32_t ram_size = g_psx_ram_size;
    if (length == 0 || address >= ram_size) return false;
    uint32_t end = address + length - 1;
    if (end < address || end > ram_size - 1) end = ram_size - 1;
    *first = address >> 12;
    *last = end >> 12;
    return true;
}

}  // namespace dirty_bits
