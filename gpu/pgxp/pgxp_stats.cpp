// Precise geometry: statistics and the store, miss and triangle rings.
#include <cstdlib>
#include <cstring>

#include "gpu/pgxp/pgxp_internal.h"

using namespace pgxp;

namespace {

constexpr uint32_t kMissCapacity = 8192;
constexpr uint32_t kTriCapacity = 65536;

struct MissRecord {
    uint64_t sequence;
    uint32_t address, expected, shadow_word;
    uint8_t flags, live, reason, pad;
};
static_assert(sizeof(MissRecord) == 24, "24-byte miss record");

MissRecord s_miss[kMissCapacity];
uint64_t s_miss_total = 0;
uint8_t (*s_tri)[80] = nullptr;
uint64_t s_tri_total = 0;

void put_le(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = uint8_t(value >> (8 * i));
}

}  // namespace

namespace pgxp {

StoreRecord* store_ring = nullptr;
uint64_t store_total = 0;

void allocate_store_ring() {
    if (!store_ring) store_ring = static_cast<StoreRecord*>(std::calloc(kStoreCapacity, sizeof(StoreRecord)));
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

extern "C" void pgxp_note_triangle_detail(uint32_t frame, uint32_t packet, uint32_t opcode,
                                          const PgxpTriangleVertexDetail* vertices) {
    if (!vertices) return;
    if (!s_tri) s_tri = static_cast<uint8_t(*)[80]>(std::calloc(kTriCapacity, 80));
    if (!s_tri) return;
    uint8_t* r = s_tri[s_tri_total % kTriCapacity];
    std::memset(r, 0, 80);
    put_le(r, s_tri_total, 8);
    put_le(r + 8, frame, 4);
    put_le(r + 12, packet, 4);
    r[16] = uint8_t(opcode);
    r[17] = checkpoint_open() ? 1 : 0;
    for (int i = 0; i < 3; ++i) {
        const PgxpTriangleVertexDetail& v = vertices[i];
        uint8_t* p = r + 20 + 20 * i;
        p[0] = uint8_t(v.precise);
        put_le(p + 1, v.word, 4);
        put_le(p + 5, uint32_t(v.x), 2);
        put_le(p + 7, uint32_t(v.y), 2);
        put_le(p + 9, uint32_t(v.precise_x), 4);
        put_le(p + 13, uint32_t(v.precise_y), 4);
        p[17] = uint8_t(v.word_index);
        put_le(p + 18, v.z, 2);
    }
    ++s_tri_total;
}

extern "C" uint64_t pgxp_tri_ring(const void** base, uint32_t* capacity) {
    if (base) *base = s_tri;
    if (capacity) *capacity = s_tri ? kTriCapacity : 0;
    return s_tri_total;
}

extern "C" uint64_t pgxp_store_ring(const void** base, uint32_t* capacity) {
    if (base) *base = store_ring;
    if (capacity) *capacity = store_ring ? kStoreCapacity : 0;
    return store_ring ? store_total : 0;
}

extern "C" uint64_t pgxp_word_miss_ring(const void** base, uint32_t* capacity) {
    if (base) *base = s_miss;
    if (capacity) *capacity = kMissCapacity;
    return s_miss_total;
}
