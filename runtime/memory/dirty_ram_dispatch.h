// Fallback dispatcher page state: executed pages and the per-word bitmaps RAM stores clear.
#pragma once

#include <cstdint>

// Clears the executed-page bitmap and the five per-word bitmaps.
void dirty_ram_dispatch_reset_pages(void);
// A store at RAM physical address `address` (4-byte word of it): in a page that was executed, the
// word's executed and dispatch bits are cleared; the page's other words keep theirs.
void dirty_ram_dispatch_note_store(uint32_t address);
// The dispatcher set a bit of the page's dispatch bitmaps.
void dirty_ram_dispatch_note_marked_page(uint32_t page);
// Marks a page as executed (the first executed mark of one of its words): a store onto a word of it
// marked executed or dispatched takes the watched path.
void dirty_ram_dispatch_mark_page_executed(uint32_t page);
