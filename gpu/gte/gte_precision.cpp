// GTE precision bookkeeping: precision epochs, speculative sections and the geometry-correction
// table with its render-pass journal.
#include "gpu/gte/gte_precision.h"

#include <cstdlib>
#include <cstring>

#include "gpu/enhancements.h"
#include "gpu/gte/gte_internal.h"
#include "gpu/gte/gte_nclip.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/pgxp/pgxp_checkpoint.h"

namespace {

constexpr uint32_t kEntries = 0x400000;

struct Entry {
    int32_t x, y;
    uint32_t epoch, conflict;
};
static_assert(sizeof(Entry) == 16, "16-byte entry");

struct JournalRecord {
    Entry* entry;
    Entry before;
};

uint32_t s_epoch = 1;
uint32_t s_speculative = 0;
int s_pending = 0;
int s_enabled = 0;
Entry* s_table = nullptr;
uint32_t s_lookups = 0, s_hits = 0, s_stale = 0, s_conflicts = 0;

uint32_t s_depth = 0;
uint8_t* s_bitmap = nullptr;
JournalRecord* s_journal = nullptr;
size_t s_count = 0, s_capacity = 0;
int s_broken = 0;
struct {
    Entry* table;
    uint32_t epoch, speculative;
    int pending;
} s_snapshot;

void new_epoch() {
    PSXZorv::GTE::nclip_records_invalidate();
    if (++s_epoch != 0) return;
    if (s_table) std::memset(s_table, 0, sizeof(Entry) * kEntries);
    s_epoch = 1;
}

Entry* entry_of(int32_t sx, int32_t sy) {
    if (sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return nullptr;
    return &s_table[uint32_t(sy + 1024) * 2048 + uint32_t(sx + 1024)];
}

void journal(Entry* e) {
    if (s_depth == 0 || s_broken) return;
    if (s_table != s_snapshot.table || !s_bitmap) {
        s_broken = 1;
        return;
    }
    const uint32_t i = uint32_t(e - s_table);
    if (s_bitmap[i >> 3] & (1u << (i & 7))) return;
    if (s_count == s_capacity) {
        const size_t capacity = s_capacity ? s_capacity * 2 : 0x4000;
        void* p = std::realloc(s_journal, capacity * sizeof(JournalRecord));
        if (!p) {
            s_broken = 1;
            return;
        }
        s_journal = static_cast<JournalRecord*>(p);
        s_capacity = capacity;
    }
    s_bitmap[i >> 3] |= uint8_t(1u << (i & 7));
    s_journal[s_count++] = {e, *e};
}

int lookup(int32_t sxy, int32_t* x, int32_t* y, bool counting) {
    if (s_speculative != 0 || !s_enabled || !s_table) return 0;
    const Entry* e = entry_of(int16_t(uint32_t(sxy)), int16_t(uint32_t(sxy) >> 16));
    if (!e) return 0;
    if (counting) ++s_lookups;
    if (e->epoch != s_epoch) {
        if (counting) ++s_stale;
        return 0;
    }
    if (e->conflict) {
        if (counting) ++s_conflicts;
        return 0;
    }
    if (x) *x = e->x;
    if (y) *y = e->y;
    if (counting) ++s_hits;
    return 1;
}

}  // namespace

extern "C" void gte_precision_timeline_invalidate(void) {
    pgxp_invalidate_all();
    if (s_speculative != 0) s_pending = 1;
    else new_epoch();
}

extern "C" void gte_precision_speculative_begin(void) {
    if (s_speculative++ == 0) s_pending = 0;
    pgxp_suppress_begin();
}

extern "C" void gte_precision_speculative_end(void) {
    if (s_speculative == 0) return;
    pgxp_suppress_end();
    if (--s_speculative == 0 && s_pending) {
        new_epoch();
        s_pending = 0;
    }
}

extern "C" void gte_precision_tracking_set(int on) { pgxp_set_enabled(on); }

extern "C" void gte_precision_store_word(uint32_t address, uint32_t reg) {
    if (reg >= 12 && reg <= 15 && !PSXZorv::GTE::gte_replaying()) pgxp_store_gte_reg(address, reg);
}

extern "C" void gte_precision_invalidate_word(uint32_t) {}

extern "C" int gte_precision_load_word(uint32_t address, uint32_t word, int32_t* x, int32_t* y, uint32_t* z) {
    if (s_speculative != 0) return 0;
    return pgxp_load_precise_word(address, word, x, y, z);
}

extern "C" void gte_geometry_correction_set(int on) {
    s_enabled = on != 0;
    s_lookups = s_hits = s_stale = s_conflicts = 0;
    if (s_enabled && !s_table) {
        s_table = static_cast<Entry*>(std::calloc(kEntries, sizeof(Entry)));
        if (!s_table) s_enabled = 0;
    }
    new_epoch();
    gpu_pgxp_rederive_enable();
}

extern "C" int gte_geometry_correction_enabled(void) { return s_enabled; }
extern "C" uint32_t gte_geometry_correction_hits(void) { return s_hits; }

extern "C" void gte_geometry_correction_stats(uint32_t* lookups, uint32_t* hits, uint32_t* stale, uint32_t* conflicts) {
    if (lookups) *lookups = s_lookups;
    if (hits) *hits = s_hits;
    if (stale) *stale = s_stale;
    if (conflicts) *conflicts = s_conflicts;
}

extern "C" int gte_geometry_correction_lookup(int32_t sxy, int32_t* x, int32_t* y) { return lookup(sxy, x, y, true); }

extern "C" int gte_geometry_correction_lookup_probe(int32_t sxy, int32_t* x, int32_t* y) {
    return lookup(sxy, x, y, false);
}

extern "C" void gte_geometry_correction_record(int32_t sx, int32_t sy, int32_t x, int32_t y) {
    if (!s_enabled || s_speculative != 0 || !s_table || PSXZorv::GTE::gte_replaying() || !pgxp_position_fallback()) return;
    if (sx < -0x3FF || sx > 0x3FE || sy < -0x3FF || sy > 0x3FE) return;
    Entry* e = entry_of(sx, sy);
    journal(e);
    if (e->epoch == s_epoch) {
        if (e->x != x || e->y != y) e->conflict = 1;
    } else {
        *e = {x, y, s_epoch, 0};
    }
}

extern "C" uint32_t gte_precision_epoch(void) { return s_epoch; }
extern "C" void gte_precision_test_set_epoch(uint32_t epoch) { s_epoch = epoch; }

extern "C" void gte_precision_test_break_journal(void) {
    if (s_depth != 0) s_broken = 1;
}

uint32_t PSXZorv::GTE::precision_speculative_depth() { return s_speculative; }

extern "C" void gte_precision_checkpoint_begin(void) {
    pgxp_checkpoint_begin();
    if (s_depth++ != 0) return;
    if (s_table && !s_bitmap) s_bitmap = static_cast<uint8_t*>(std::calloc(kEntries / 8, 1));
    s_count = 0;
    s_snapshot = {s_table, s_epoch, s_speculative, s_pending};
}

extern "C" void gte_precision_checkpoint_rollback(void) {
    if (s_depth == 0 || --s_depth != 0) return pgxp_checkpoint_rollback();
    while (s_count > 0) {
        const JournalRecord& r = s_journal[--s_count];
        *r.entry = r.before;
        const uint32_t i = uint32_t(r.entry - s_table);
        if (s_bitmap) s_bitmap[i >> 3] &= uint8_t(~(1u << (i & 7)));
    }
    s_speculative = s_snapshot.speculative;
    s_pending = s_snapshot.pending;
    const bool wrapped = s_epoch < s_snapshot.epoch;
    if (s_broken || s_table != s_snapshot.table || wrapped) {
        s_broken = 0;
        // The undo brought back stamps from before the wrap; a later epoch would reach them again.
        if (wrapped && s_table) std::memset(s_table, 0, sizeof(Entry) * kEntries);
        new_epoch();
    } else {
        s_epoch = s_snapshot.epoch;
    }
    pgxp_checkpoint_rollback();
}
