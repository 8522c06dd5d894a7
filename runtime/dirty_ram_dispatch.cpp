// Fallback dispatcher page state: executed-page bitmap and five per-word bitmaps over 8 MiB.
#include "runtime/dirty_ram_dispatch.h"

#include <cstring>

#include "runtime/memory.h"

namespace {
constexpr uint32_t kWordBitmapBytes = 0x40000;  // one bit per RAM word of 8 MiB
constexpr uint32_t kPageBytesInWordBitmap = 128;  // 1,024 words of a 4 KiB page
}  // namespace

static uint32_t s_exec_pages[64];
static uint8_t s_word_bitmaps[5][kWordBitmapBytes];

void dirty_ram_dispatch_reset_pages(void) {
    std::memset(s_exec_pages, 0, sizeof s_exec_pages);
    std::memset(s_word_bitmaps, 0, sizeof s_word_bitmaps);
}

void dirty_ram_dispatch_note_page_write(uint32_t page) {
    if (page >= 2048) return;
    uint32_t& word = s_exec_pages[page >> 5];
    const uint32_t bit = 1u << (page & 31);
    if (!(word & bit)) return;
    for (auto& bitmap : s_word_bitmaps) std::memset(bitmap + page * kPageBytesInWordBitmap, 0, kPageBytesInWordBitmap);
    word &= ~bit;
}

void dirty_ram_dispatch_mark_page_executed(uint32_t page) {
    if (page >= 2048) return;
    memory_watch_ram_stores(page << 12, 4096);
    s_exec_pages[page >> 5] |= 1u << (page & 31);
}

int dirty_ram_dispatch_page_executed(uint32_t page) {
    return page < 2048 && ((s_exec_pages[page >> 5] >> (page & 31)) & 1);
}
