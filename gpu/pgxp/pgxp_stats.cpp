// Precise geometry: statistics and the store, miss and triangle rings.
#include <cstdlib>
#include <cstring>

#include "gpu/pgxp/pgxp_internal.h"
#include "gpu/pgxp/pgxp_words.h"

using namespace pgxp;

namespace {

constexpr uint32_t kStoreCapacity = 0x40000;
constexpr uint32_t kMissCapacity = 8192;
constexpr uint32_t kTriCapacity = 65536;

struct StoreRecord {
    uint64_t sequence;
    uint32_t frame, pc, address, value;
    uint8_t opcode, source_reg, source_live, zero;
    uint16_t source_flags, result_flags;
    int32_t x, y;
};
static_assert(sizeof(StoreRecord) == 40, "40-byte store record");

struct MissRecord {
    uint64_t sequence;
    uint32_t address, expected, shadow_word;
    uint8_t flags, live, reason, pad;
};
static_assert(sizeof(MissRecord) == 24, "24-byte miss record");

StoreRecord* s_store = nullptr;
uint64_t s_store_total = 0;
MissRecord s_miss[kMissCapacity];
uint64_t s_miss_total = 0;
uint8_t (*s_tri)[80] = nullptr;
uint64_t s_tri_total = 0;

}  // namespace

namespace pgxp {

void allocate_store_ring() {
    if (!s_store) s_store = static_cast<StoreRecord*>(std::calloc(kStoreCapacity, sizeof(StoreRecord)));
}

void note_store(uint32_t address, uint32_t value, uint8_t opcode, uint8_t source_reg, int source_live,
                uint16_t source_flags, const PGXPValue* result) {
    if (!s_store) return;
    StoreRecord& r = s_store[s_store_total % kStoreCapacity];
    r = {};
    r.sequence = s_store_total++;
    r.frame = uint32_t(pgxp_trace_frame());
    r.pc = pgxp_trace_pc();
    r.address = address;
    r.value = value;
    r.opcode = opcode;
    r.source_reg = source_reg;
    r.source_live = uint8_t(source_live != 0);
    r.source_flags = source_flags;
    if (result && live(*result)) {
        r.result_flags = result->flags;
        r.x = result->x;
        r.y = result->y;
    }
}

void note_miss(uint32_t address, uint32_t expected, uint32_t shadow_word, uint16_t flags, int live_flag,
               MissReason reason) {
    MissRecord& r = s_miss[s_miss_total % kMissCapacity];
    r = {s_miss_total++, address, expected, shadow_word, uint8_t(flags), uint8_t(live_flag != 0), reason, 0};
}

}  // namespace pgxp

extern "C" void pgxp_get_stats(uint64_t* out27) {
    if (out27) std::memcpy(out27, g.stats, sizeof g.stats);
}

extern "C" void pgxp_note_rect_bypass(int bypass) { count(bypass ? kRectBypass : kRectPartial); }

extern "C" void pgxp_note_nclip(int disagree, int corrected) {
    if (disagree) count(kNclipDisagree);
    if (corrected) count(kNclipCorrected);
}

extern "C" void pgxp_note_triangle(int precise_vertices) {
    count(precise_vertices >= 3 ? kTriPrecise : precise_vertices >= 1 ? kTriMixed : kTriNative);
}

extern "C" void pgxp_note_triangle_detail(const void* record80) {
    if (!record80) return;
    if (!s_tri) s_tri = static_cast<uint8_t(*)[80]>(std::calloc(kTriCapacity, 80));
    if (!s_tri) return;
    uint8_t* r = s_tri[s_tri_total % kTriCapacity];
    std::memcpy(r, record80, 80);
    std::memcpy(r, &s_tri_total, 8);
    r[17] = checkpoint_open() ? 1 : 0;
    ++s_tri_total;
}

extern "C" uint64_t pgxp_tri_ring(const void** base, uint32_t* capacity) {
    if (base) *base = s_tri;
    if (capacity) *capacity = s_tri ? kTriCapacity : 0;
    return s_tri_total;
}

extern "C" uint64_t pgxp_store_ring(const void** base, uint32_t* capacity) {
    if (base) *base = s_store;
    if (capacity) *capacity = s_store ? kStoreCapacity : 0;
    return s_store ? s_store_total : 0;
}

extern "C" uint64_t pgxp_word_miss_ring(const void** base, uint32_t* capacity) {
    if (base) *base = s_miss;
    if (capacity) *capacity = kMissCapacity;
    return s_miss_total;
}
