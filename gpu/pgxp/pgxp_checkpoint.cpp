// Precise geometry: the checkpoint journal (first write to each slot) and the saved registers.
#include "gpu/pgxp/pgxp_checkpoint.h"

#include <cstdlib>
#include <cstring>

#include "gpu/pgxp/pgxp_internal.h"

using namespace pgxp;

namespace {

constexpr size_t kBitmapBytes = (kTableEntries + 256) / 8;

struct JournalRecord {
    PGXPValue* slot;
    uint32_t bit;
    PGXPValue before;
};

struct Saved {
    PGXPValue cpu[34], gte_data[32], gte_ctrl[32];
    PGXPScalar cpu_s[34], gte_data_s[32], gte_ctrl_s[32];
    uint32_t generation, suppress, pending;
};

int s_broken = 0;
uint8_t* s_bitmap = nullptr;
PGXPValue* s_table = nullptr;
JournalRecord* s_journal = nullptr;
size_t s_count = 0, s_capacity = 0;
Saved s_saved;

// The register shadows and counters a checkpoint keeps, copied either way.
template <typename To, typename From>
void copy_registers(To& to, const From& from) {
    std::memcpy(to.cpu, from.cpu, sizeof to.cpu);
    std::memcpy(to.gte_data, from.gte_data, sizeof to.gte_data);
    std::memcpy(to.gte_ctrl, from.gte_ctrl, sizeof to.gte_ctrl);
    std::memcpy(to.cpu_s, from.cpu_s, sizeof to.cpu_s);
    std::memcpy(to.gte_data_s, from.gte_data_s, sizeof to.gte_data_s);
    std::memcpy(to.gte_ctrl_s, from.gte_ctrl_s, sizeof to.gte_ctrl_s);
    to.generation = from.generation;
    to.suppress = from.suppress;
    to.pending = from.pending;
}

bool grow() {
    const size_t capacity = s_capacity ? s_capacity * 2 : 65536;
    void* p = std::realloc(s_journal, capacity * sizeof(JournalRecord));
    if (!p) return false;
    s_journal = static_cast<JournalRecord*>(p);
    s_capacity = capacity;
    return true;
}

}  // namespace

namespace pgxp {

uint32_t journal_depth = 0;

PGXPValue* journaled_open(uint32_t address) {
    uint32_t bit = 0;
    PGXPValue* s = slot_of(address, &bit);
    if (!s || s_broken) return s;
    if (!s_bitmap || g.table != s_table) {
        s_broken = 1;
        return s;
    }
    uint8_t& byte = s_bitmap[bit >> 3];
    const uint8_t mask = uint8_t(1u << (bit & 7));
    if (byte & mask) return s;
    if (s_count == s_capacity && !grow()) {
        s_broken = 1;
        return s;
    }
    s_journal[s_count++] = {s, bit, *s};
    byte |= mask;
    return s;
}

void checkpoint_note_wrap() {
    if (journal_depth) s_broken = 1;
}

int checkpoint_open() { return journal_depth != 0; }
int checkpoint_broken() { return s_broken; }
uint32_t checkpoint_saved_generation() { return s_saved.generation; }

}  // namespace pgxp

extern "C" void pgxp_checkpoint_begin(void) {
    if (journal_depth++ != 0) return;
    if (!s_bitmap) {
        s_bitmap = static_cast<uint8_t*>(std::calloc(kBitmapBytes, 1));
        if (!s_bitmap) s_broken = 1;
    }
    s_table = g.table;
    s_count = 0;
    copy_registers(s_saved, g);
}

extern "C" void pgxp_checkpoint_rollback(void) {
    if (journal_depth == 0 || --journal_depth != 0) return;
    while (s_count > 0) {
        const JournalRecord& r = s_journal[--s_count];
        *r.slot = r.before;
        if (s_bitmap) s_bitmap[r.bit >> 3] &= uint8_t(~(1u << (r.bit & 7)));
    }
    copy_registers(g, s_saved);
    g.active = g.enabled && g.suppress == 0;
    if (s_broken || g.table != s_table) {
        s_broken = 0;
        pgxp_invalidate_all();
    }
}
