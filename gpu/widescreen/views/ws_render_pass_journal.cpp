// VRAM write policy and journal of a render pass.
#include "gpu/widescreen/views/ws_render_pass_journal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

static bool inside(const RenderPassRect& a, const RenderPassRect& outer) {
    return a.x >= outer.x && a.y >= outer.y && a.x + a.w <= outer.x + outer.w && a.y + a.h <= outer.y + outer.h;
}

extern "C" int render_pass_vram_policy(const RenderPassJournal* journal, const RenderPassRect* pass, int vram_w,
                                       int vram_h, int journaling_allowed, RenderPassRect* write) {
    if (write == nullptr) return 2;
    RenderPassRect& r = *write;
    if (r.x < 0) {
        r.w += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.h += r.y;
        r.y = 0;
    }
    r.w = std::min(r.w, vram_w - r.x);
    r.h = std::min(r.h, vram_h - r.y);
    if (r.w <= 0 || r.h <= 0) return 0;
    if (pass != nullptr && inside(r, *pass)) return 0;
    if (!journaling_allowed || journal == nullptr) return 2;
    for (uint32_t i = 0; i < journal->count; ++i)
        if (inside(r, journal->entries[i].area)) return 0;
    if (journal->count >= RENDER_PASS_JOURNAL_ENTRIES) return 2;
    if (journal->count == RENDER_PASS_JOURNAL_ENTRIES - 1) r = RenderPassRect{0, 0, vram_w, vram_h};
    return 1;
}

extern "C" int render_pass_journal_add(RenderPassJournal* journal, const uint16_t* vram, int stride,
                                       const RenderPassRect* area) {
    if (journal == nullptr || vram == nullptr || area == nullptr || area->w <= 0 || area->h <= 0 ||
        journal->count >= RENDER_PASS_JOURNAL_ENTRIES)
        return -1;
    RenderPassJournalEntry& e = journal->entries[journal->count];
    const uint32_t need = uint32_t(area->w) * uint32_t(area->h);
    if (e.capacity < need) {
        void* grown = std::realloc(e.pixels, size_t(need) * sizeof(uint16_t));
        if (grown == nullptr) return -1;
        e.pixels = static_cast<uint16_t*>(grown);
        e.capacity = need;
    }
    e.area = *area;
    for (int row = 0; row < area->h; ++row)
        std::memcpy(e.pixels + size_t(row) * area->w, vram + size_t(area->y + row) * stride + area->x,
                    size_t(area->w) * sizeof(uint16_t));
    return int(journal->count++);
}

extern "C" void render_pass_journal_rollback(RenderPassJournal* journal, uint16_t* vram, int stride) {
    if (journal == nullptr) return;
    while (journal->count > 0) {
        const RenderPassJournalEntry& e = journal->entries[--journal->count];
        if (vram == nullptr) continue;
        for (int row = 0; row < e.area.h; ++row)
            std::memcpy(vram + size_t(e.area.y + row) * stride + e.area.x, e.pixels + size_t(row) * e.area.w,
                        size_t(e.area.w) * sizeof(uint16_t));
    }
}

extern "C" void render_pass_journal_free(RenderPassJournal* journal) {
    if (journal == nullptr) return;
    for (RenderPassJournalEntry& e : journal->entries) {
        std::free(e.pixels);
        e.pixels = nullptr;
        e.capacity = 0;
    }
    journal->count = 0;
}
