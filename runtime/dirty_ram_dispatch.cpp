// Fallback dispatcher page state: the executed-page bitmap and the per-word bitmaps that RAM
// stores into an executed page clear.
#include "runtime/dirty_ram_dispatch.h"

#include <cstring>

#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory.h"

namespace {
constexpr uint32_t kWordsPerPage = 32;  // bitmap words covering one 4 KiB page
}  // namespace

void dirty_ram_dispatch_reset_pages(void) {
    std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
    std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
}

void dirty_ram_dispatch_note_page_write(uint32_t page) {
    if (page >= 2048) return;
    uint32_t& word = g_dirty_ram_exec_page_bitmap[page >> 5];
    const uint32_t bit = 1u << (page & 31);
    if (!(word & bit)) return;
    const size_t at = size_t(page) * kWordsPerPage;
    const size_t bytes = kWordsPerPage * sizeof(uint32_t);
    std::memset(g_dirty_ram_exec_pc_bitmap + at, 0, bytes);
    std::memset(g_dirty_ram_dispatch_pc_bitmap + at, 0, bytes);
    for (auto& bitmap : g_dirty_ram_dispatch_seg_bitmap) std::memset(bitmap + at, 0, bytes);
    word &= ~bit;
}

void dirty_ram_dispatch_mark_page_executed(uint32_t page) {
    if (page >= 2048) return;
    memory_watch_ram_stores(page << 12, 4096);
    g_dirty_ram_exec_page_bitmap[page >> 5] |= 1u << (page & 31);
}

int dirty_ram_dispatch_page_executed(uint32_t page) {
    return page < 2048 && ((g_dirty_ram_exec_page_bitmap[page >> 5] >> (page & 31)) & 1);
}
