// VRAM writes during a render pass: whether a write outside the pass rectangle is allowed, saved
// first or refused, and the journal of saved areas that the pass rolls back.
#pragma once

#include <cstdint>

extern "C" {

enum { RENDER_PASS_JOURNAL_ENTRIES = 64 };

struct RenderPassRect {
    int32_t x, y, w, h;
};

struct RenderPassJournalEntry {
    RenderPassRect area;
    uint16_t* pixels;    // grows with realloc and survives across passes
    uint32_t capacity;   // in pixels
};

struct RenderPassJournal {
    uint32_t count;
    RenderPassJournalEntry entries[RENDER_PASS_JOURNAL_ENTRIES];
};

// 0 allowed, 1 journal first, 2 refuse. The write rectangle is clipped to VRAM first (an empty one
// is allowed); with 63 entries it is widened to the whole VRAM so that the last entry saves
// everything.
int render_pass_vram_policy(const RenderPassJournal* journal, const RenderPassRect* pass, int vram_w, int vram_h,
                            int journaling_allowed, RenderPassRect* write);
// Saves the area's rows (stride in pixels): the entry index, or -1 for an empty area, a full journal
// or a failed allocation.
int render_pass_journal_add(RenderPassJournal* journal, const uint16_t* vram, int stride, const RenderPassRect* area);
// Writes the saved areas back, newest first, and empties the journal.
void render_pass_journal_rollback(RenderPassJournal* journal, uint16_t* vram, int stride);
// Releases every buffer (renderer shutdown).
void render_pass_journal_free(RenderPassJournal* journal);

}  // extern "C"
