// Fallback dispatcher page state: the executed-page bitmap and the per-word bitmaps that RAM
// stores into an executed page clear.
#include "runtime/memory/dirty_ram_dispatch.h"

#include <cstring>

#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/ring_memory.h"

namespace {
constexpr uint32_t kWordsPerPage = 32;  // bitmap words covering one 4 KiB page
}  // namespace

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

// One page's 32 bitmap words to zero in eight vector stores; a memset of this size becomes a slow
// string store.
static inline void wipe_page_words(uint32_t* words) {
    typedef uint32_t Lanes __attribute__((vector_size(16), may_alias, aligned(4)));
    Lanes* lanes = reinterpret_cast<Lanes*>(words);
    const Lanes zero = {0, 0, 0, 0};
    for (int i = 0; i < int(kWordsPerPage / 4); ++i) lanes[i] = zero;
}

void dirty_ram_dispatch_note_page_write(uint32_t page) {
    if (page >= 2048) return;
    uint32_t& word = g_dirty_ram_exec_page_bitmap[page >> 5];
    const uint32_t bit = 1u << (page & 31);
    if (!(word & bit)) return;
    const size_t at = size_t(page) * kWordsPerPage;
    wipe_page_words(g_dirty_ram_exec_pc_bitmap + at);
    ++g_dirty_ram_exec_marks_cleared;
    uint32_t& marked = s_dispatch_marked_pages[page >> 5];
    if (marked & bit) {
        wipe_page_words(g_dirty_ram_dispatch_pc_bitmap + at);
        for (auto& bitmap : g_dirty_ram_dispatch_seg_bitmap) wipe_page_words(bitmap + at);
        marked &= ~bit;
    }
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
