// Precise geometry: the shadow storage and the helpers shared by the tracking files.
#pragma once

#include <cstdint>

#include "gpu/pgxp/pgxp.h"
#include "runtime/memory/memory.h"

namespace pgxp {

constexpr uint32_t kTableEntries = 0x440000;
constexpr uint32_t kScratchBit = 0x440000;  // checkpoint bit of scratchpad slot 0

enum Stat : int {
    kLookups, kDataflowHit, kFallbackHit, kNative, kValueMismatch, kTruncReject, kToleranceReject, kDepthOnly,
    kWValid, kProduced, kSwc2Stores, kPppProduced, kPppWindowFallback, kTriPrecise, kTriMixed, kTriNative,
    kRectBypass, kRectPartial, kNclipPrecise, kNclipDisagree, kNclipCorrected, kWordLookups, kWordHit,
    kWordUntracked, kWordMismatch, kWordPartial, kWordNoZ, kStatCount
};

struct Shadows {
    PGXPValue* table = nullptr;
    PGXPValue scratch[256];
    PGXPValue cpu[34];
    PGXPValue gte_data[32];
    PGXPValue gte_ctrl[32];
    PGXPScalar cpu_s[34];
    PGXPScalar gte_data_s[32];
    PGXPScalar gte_ctrl_s[32];
    int enabled = 0, active = 0, cpu_mode = 0, projection_tracking = 0;
    float tolerance = 0.5f;
    int position_fallback = 1, preserve_projection = 0, culling = 0;
    uint32_t suppress = 0, pending = 0, generation = 1;
    uint64_t stats[kStatCount];
};
extern Shadows g;

// The slot of a guest address (no journaling), or null; bit receives its checkpoint bit.
inline PGXPValue* slot_of(uint32_t address, uint32_t* bit) {
    if (address > 0xBFFFFFFFu) return nullptr;
    const uint32_t b = address & 0x1FFFFFFFu;
    uint32_t index;
    if ((b & 0x1FFFFC00u) == 0x1F800000u) {
        const uint32_t i = (address >> 2) & 0xFF;
        if (bit) *bit = kScratchBit + i;
        return &g.scratch[i];
    }
    if (b < 0x00800000u)
        index = (b & g_psx_ram_mask) >> 2;
    else if (b < 0x01000000u)
        index = 0x200000u | ((b - 0x00800000u) >> 2);
    else if (b >= 0x1F000000u && b < 0x1F100000u)
        index = 0x400000u | ((b - 0x1F000000u) >> 2);
    else
        return nullptr;
    if (!g.table) return nullptr;
    if (bit) *bit = index;
    return &g.table[index];
}

// The slot of an address a chain's store reaches (RAM or its mirrors, or the scratchpad, below
// 0xC0000000) as slot_of finds it.
inline PGXPValue* placed_slot(uint32_t address) {
    if ((address & 0x1FFFFC00u) == 0x1F800000u) return &g.scratch[(address >> 2) & 0xFF];
    return g.table ? &g.table[(address & g_psx_ram_mask) >> 2] : nullptr;
}

// Checkpoints open (nested).
extern uint32_t journal_depth;
PGXPValue* journaled_open(uint32_t address);
// The same slot, journaled while a checkpoint is open.
inline PGXPValue* journaled(uint32_t address) {
    return journal_depth == 0 ? slot_of(address, nullptr) : journaled_open(address);
}
// Steps 2-3 of the full invalidation (generation + 1, tables cleared on wrap).
void advance_generation();
// A wrap inside an open checkpoint breaks its journal.
void checkpoint_note_wrap();
int checkpoint_open();
// Read by the word-shadow restores that translated code calls.
int checkpoint_broken();
uint32_t checkpoint_saved_generation();

inline bool live(const PGXPValue& s) { return s.generation == g.generation; }
inline bool live(const PGXPScalar& s, uint32_t value) { return s.generation == g.generation && s.value == value; }
inline void kill(PGXPScalar& s) { s.generation = 0; }
inline void set_scalar(PGXPScalar& s, double p, uint32_t value) { s = {p, value, g.generation}; }

inline void plain(PGXPValue& s, uint32_t value) {
    s.x = s.y = 0;
    s.z = 0;
    s.flags = 0;
    s.value = value;
    s.generation = g.generation;
}

inline void revalidate(PGXPValue& s, uint32_t now) {
    if (!live(s)) return;
    const uint32_t old = s.value;
    if (now != old) s.flags &= uint16_t(~(PGXP_PROJECTION | PGXP_UNCLAMPED));
    if (((now ^ old) & 0xFFFF) && (s.flags & PGXP_X_VALID))
        s.flags &= uint16_t(~(PGXP_X_VALID | PGXP_Z_VALID | PGXP_X_ROUNDED));
    if (((now ^ old) >> 16) && (s.flags & PGXP_Y_VALID))
        s.flags &= uint16_t(~(PGXP_Y_VALID | PGXP_Z_VALID | PGXP_Y_ROUNDED));
    s.value = now;
}

// copy(src, v): a live source is revalidated against v and copied whole; else plain(v).
inline void copy(PGXPValue& dst, PGXPValue& src, uint32_t value) {
    if (live(src)) {
        revalidate(src, value);
        if (&dst != &src) dst = src;
    } else {
        plain(dst, value);
    }
}

inline void count(Stat s) { ++g.stats[s]; }

// Where the store ring's records take their guest pc and frame from (null: 0).
extern const uint32_t* trace_pc_source;
extern const uint64_t* trace_frame_source;
inline uint32_t trace_pc() { return trace_pc_source != nullptr ? *trace_pc_source : 0; }
inline uint64_t trace_frame() { return trace_frame_source != nullptr ? *trace_frame_source : 0; }

// Miss-ring reasons.
enum MissReason : uint8_t { kMissUntracked = 1, kMissMismatch = 2, kMissPartial = 3, kMissNoZ = 4 };
void note_miss(uint32_t address, uint32_t expected, uint32_t shadow_word, uint16_t flags, int live, MissReason reason);
struct StoreRecord {
    uint64_t sequence;
    uint32_t frame, pc, address, value;
    uint8_t opcode, source_reg, source_live, zero;
    uint16_t source_flags, result_flags;
    int32_t x, y;
};
static_assert(sizeof(StoreRecord) == 40, "40-byte store record");
constexpr uint32_t kStoreCapacity = 0x40000;
// The store ring (null until allocate_store_ring) and the records ever appended to it.
extern StoreRecord* store_ring;
extern uint64_t store_total;

// Appends a store-ring record when the ring exists: the result shown with its flags, x and y.
inline void append_store(uint32_t address, uint32_t value, uint8_t opcode, uint8_t source_reg, bool source_live,
                         uint16_t source_flags, uint16_t flags, int32_t x, int32_t y) {
    StoreRecord* const ring = store_ring;
    if (!ring) return;
    const uint64_t n = store_total;
    const uint32_t frame = uint32_t(trace_frame()), pc = trace_pc();
    StoreRecord& r = ring[n % kStoreCapacity];
    r.sequence = n;
    r.frame = frame;
    r.pc = pc;
    r.address = address;
    r.value = value;
    r.opcode = opcode;
    r.source_reg = source_reg;
    r.source_live = source_live;
    r.zero = 0;
    r.source_flags = source_flags;
    r.result_flags = flags;
    r.x = x;
    r.y = y;
    store_total = n + 1;
}
// The same with the result's shadow, shown where live.
inline void note_store(uint32_t address, uint32_t value, uint8_t opcode, uint8_t source_reg, int source_live,
                       uint16_t source_flags, const PGXPValue* result) {
    const bool shown = result && live(*result);
    append_store(address, value, opcode, source_reg, source_live != 0, source_flags, shown ? result->flags : 0,
                 shown ? result->x : 0, shown ? result->y : 0);
}
// Makes the ring buffers exist (on the first enable).
void allocate_store_ring();

// The acceptance test: 0 accept, 1 truncation reject, 2 tolerance reject.
int accept(int32_t xi, int32_t yi, int32_t px, int32_t py, uint32_t word, uint16_t flags);

}  // namespace pgxp
