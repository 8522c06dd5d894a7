// Fallback dispatcher page state: the executed-page bitmap and the per-word bitmaps whose bit of a
// word a RAM store onto it clears.
#include "runtime/memory/dirty_ram_dispatch.h"

#include <cstring>

#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/ring_memory.h"

// Pages whose dispatch bitmaps may hold a bit: a wipe skips the other pages' four bitmaps.
static uint32_t s_dispatch_marked_pages[64];

void dirty_ram_dispatch_reset_pages(void) {
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    // The word bitmaps (1.25 MiB) are released rather than written, so a boot leaves them unmapped.
    ring_memory_wipe(g_dirty_ram_exec_pc_bitmap, sizeof g_dirty_ram_exec_pc_bitmap);
    ++g_dirty_ram_exec_marks_cleared;
    ring_memory_wipe(g_dirty_ram_dispatch_pc_bitmap, sizeof g_dirty_ram_dispatch_pc_bitmap);
    ring_memory_wipe(g_dirty_ram_dispatch_seg_bitmap, sizeof g_dirty_ram_dispatch_seg_bitmap);
    std::memset(s_dispatch_marked_pages, 0, sizeof s_dispatch_marked_pages);
}

void dirty_ram_dispatch_note_marked_page(uint32_t page) {
    if (page < 2048) s_dispatch_marked_pages[page >> 5] |= 1u << (page & 31);
}

void dirty_ram_dispatch_note_store(uint32_t address) {
    if (address >= 0x00800000u) return;
    const uint32_t page = address >> 12;
    const uint32_t bit = 1u << (page & 31);
    if (!(g_dirty_ram_exec_page_bitmap[page >> 5] & bit)) return;
    const uint32_t index = address >> 7, word_bit = 1u << ((address >> 2) & 31);
    if (g_dirty_ram_exec_pc_bitmap[index] & word_bit) {
        g_dirty_ram_exec_pc_bitmap[index] &= ~word_bit;
        ++g_dirty_ram_exec_marks_cleared;
    }
    if (!(s_dispatch_marked_pages[page >> 5] & bit)) return;
    g_dirty_ram_dispatch_pc_bitmap[index] &= ~word_bit;
    for (auto& bitmap : g_dirty_ram_dispatch_seg_bitmap) bitmap[index] &= ~word_bit;
}

void dirty_ram_dispatch_mark_page_executed(uint32_t page) {
    if (page >= 2048) return;
    memory_watch_ram_executed_page(page);
    g_dirty_ram_exec_page_bitmap[page >> 5] |= 1u << (page & 31);
}
