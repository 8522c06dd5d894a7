// Segment misses: dispatches into code segments that have no translated entry for the target, in
// a ring of 4,096 records and a table of the distinct pcs with their hits.
#include "runtime/coherence/segment_misses.h"

#include <algorithm>
#include <cstring>

namespace {

struct Unique {
    uint32_t pc;
    uint32_t home;
    uint32_t kind;
    uint64_t hits;
};

PsxSegmentMiss s_ring[PSX_SEGMENT_MISS_RING];
uint64_t s_total = 0;
Unique s_unique[PSX_SEGMENT_MISS_UNIQUE];
uint32_t s_unique_count = 0;

void count_unique(uint32_t pc, uint32_t home, uint32_t kind) {
    if (pc == 0) return;
    for (uint32_t probe = 0; probe < PSX_SEGMENT_MISS_UNIQUE; ++probe) {
        Unique& u = s_unique[((pc >> 2) + probe) % PSX_SEGMENT_MISS_UNIQUE];
        if (u.hits != 0 && u.pc == pc) {
            ++u.hits;
            return;
        }
        if (u.hits == 0) {
            u = Unique{pc, home, kind, 1};
            ++s_unique_count;
            return;
        }
    }
}

}  // namespace

extern "C" void psx_segment_miss_record_kind(uint32_t pc, uint32_t home, uint32_t d0, uint32_t d1, uint32_t d2,
                                             uint32_t kind) {
    const uint64_t seq = s_total++;
    s_ring[seq % PSX_SEGMENT_MISS_RING] = PsxSegmentMiss{seq, pc, home, d0, d1, d2, kind};
    count_unique(pc, home, kind);
}

extern "C" void psx_segment_miss_record(uint32_t pc, uint32_t home, uint32_t d0, uint32_t d1, uint32_t d2) {
    psx_segment_miss_record_kind(pc, home, d0, d1, d2, 0);
}

extern "C" uint32_t psx_segment_miss_home(uint32_t pc, PsxSegmentEntryTest test) {
    if (test == nullptr) return 0;
    const uint32_t phys = pc & 0x1FFFFFFFu;
    const uint32_t forms[3] = {phys, phys | 0x80000000u, phys | 0xA0000000u};
    for (int i = 0; i < 3; ++i) {
        if (i == 0 && (pc & 0xE0000000u) == 0) continue;  // already KUSEG
        if (forms[i] != pc && test(forms[i]) != 0) return forms[i];
    }
    return 0;
}

extern "C" uint32_t psx_segment_miss_note(uint32_t pc, PsxSegmentEntryTest test, uint32_t d0, uint32_t d1, uint32_t d2) {
    if (test == nullptr || test(pc) != 0) return 0;
    const uint32_t home = psx_segment_miss_home(pc, test);
    if (home != 0) psx_segment_miss_record_kind(pc, home, d0, d1, d2, 0);
    return home;
}

extern "C" uint64_t psx_segment_miss_total(void) { return s_total; }
extern "C" uint32_t psx_segment_miss_unique(void) { return s_unique_count; }

extern "C" uint32_t psx_segment_miss_summary(uint32_t* pc, uint32_t* home, uint64_t* count, uint32_t* kind, uint32_t limit) {
    Unique sorted[PSX_SEGMENT_MISS_UNIQUE];
    uint32_t n = 0;
    for (const Unique& u : s_unique) {
        if (u.hits != 0) sorted[n++] = u;
    }
    std::sort(sorted, sorted + n, [](const Unique& a, const Unique& b) { return a.hits != b.hits ? a.hits > b.hits : a.pc < b.pc; });
    const uint32_t filled = std::min(n, limit);
    for (uint32_t i = 0; i < filled; ++i) {
        if (pc != nullptr) pc[i] = sorted[i].pc;
        if (home != nullptr) home[i] = sorted[i].home;
        if (count != nullptr) count[i] = sorted[i].hits;
        if (kind != nullptr) kind[i] = sorted[i].kind;
    }
    return filled;
}

extern "C" PsxSegmentMiss psx_segment_miss_get(uint64_t index) { return s_ring[index % PSX_SEGMENT_MISS_RING]; }

extern "C" const char* psx_segment_miss_kind_name(uint32_t kind) { return kind == 1 ? "bios" : "game"; }

extern "C" void psx_segment_miss_reset(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    std::memset(s_unique, 0, sizeof s_unique);
    s_total = 0;
    s_unique_count = 0;
}
