// Fallback dispatcher page state: executed pages and the per-word bitmaps RAM stores clear.
#pragma once

#include <cstdint>

// Clears the executed-page bitmap and the five per-word bitmaps.
void dirty_ram_dispatch_reset_pages(void);
// A store hit 4 KiB page `page`: when it was executed, its per-word bits and executed bit are cleared.
void dirty_ram_dispatch_note_page_write(uint32_t page);
// The dispatcher set a bit of the page's dispatch bitmaps.
void dirty_ram_dispatch_note_marked_page(uint32_t page);
// Marks a page as executed (the dispatcher calls it when it runs code from the page).
void dirty_ram_dispatch_mark_page_executed(uint32_t page);
int dirty_ram_dispatch_page_executed(uint32_t page);
