// Frame-generation source table: the camera-space origin of every projected vertex, by screen position.
#include "gpu/gte/gte_fg_source.h"

#include <cstdlib>
#include <initializer_list>

#include "gpu/gpu_host_hooks.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_projection.h"

namespace {

constexpr uint32_t kRingSlots = 0x20000;
constexpr uint32_t kCells = 2048u * 2048u;
constexpr uint32_t kConflict = 1;

struct SourceRecord {
    uint32_t id, hash, site;
    int32_t cx, cy, cz;
    uint32_t h;
};
static_assert(sizeof(SourceRecord) == 28);

struct Cell {
    uint32_t primary, secondary;
    uint32_t stamp;  // bit 0 conflict, bits 1..31 the frame of the first note
};
static_assert(sizeof(Cell) == 12);

Cell* s_cells = nullptr;
SourceRecord* s_ring = nullptr;
uint32_t s_next_id = 0;

uint32_t frame_number() { return uint32_t(gpu_frame_count() + 1) & 0x7FFFFFFF; }

// The cell of a screen word, or null outside -1024..1023 in either half.
Cell* cell_of(uint32_t sxy) {
    const int32_t sx = int16_t(sxy & 0xFFFF), sy = int16_t(sxy >> 16);
    if (sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return nullptr;
    return &s_cells[uint32_t(sy + 1024) * 2048u + uint32_t(sx + 1024)];
}

// The record an id points to while its slot has not been reused, else null.
const SourceRecord* record_of(uint32_t id) {
    if (id == 0) return nullptr;
    const SourceRecord& r = s_ring[id & (kRingSlots - 1)];
    return r.id == id ? &r : nullptr;
}

bool same_point(const SourceRecord& a, const SourceRecord& b) {
    return std::abs(int64_t(a.cx) - b.cx) <= 2 && std::abs(int64_t(a.cy) - b.cy) <= 2 &&
           std::abs(int64_t(a.cz) - b.cz) <= 2;
}

uint32_t vertex_hash(uint32_t site, const PSXZorv::GTE::GTEVector& v) {
    uint32_t hash = 0x811C9DC5u;
    for (int i = 0; i < 4; ++i) hash = (hash ^ ((site >> (8 * i)) & 0xFF)) * 0x01000193u;
    for (int16_t c : {v.x, v.y, v.z}) {
        const auto u = uint16_t(c);
        hash = (hash ^ (u & 0xFF)) * 0x01000193u;
        hash = (hash ^ (u >> 8)) * 0x3EE6B34Bu;
    }
    return hash <= 1 ? 1 : hash;
}

int32_t camera_axis(const PSXZorv::GTE::GTEState& s, int row, const PSXZorv::GTE::GTEVector& v) {
    const int64_t sum = (int64_t(s.TR[row]) << 12) + int64_t(s.RT[row][0]) * v.x + int64_t(s.RT[row][1]) * v.y +
                        int64_t(s.RT[row][2]) * v.z;
    return int32_t(uint32_t(uint64_t(sum >> 12)));
}

void copy_out(const SourceRecord& r, GteFgSource* out) { *out = {r.hash, r.site, r.cx, r.cy, r.cz, r.h, r.id}; }

}  // namespace

extern "C" {

void gte_fg_source_set(int on) {
    if (!on) {
        std::free(s_cells);
        std::free(s_ring);
        s_cells = nullptr;
        s_ring = nullptr;
        gte_hooks_set(GTE_HOOKS_FG_SOURCE, 0);
        return;
    }
    if (s_cells) return;
    s_cells = static_cast<Cell*>(std::calloc(kCells, sizeof(Cell)));
    s_ring = static_cast<SourceRecord*>(std::calloc(kRingSlots, sizeof(SourceRecord)));
    if (!s_cells || !s_ring) {
        gte_fg_source_set(0);
        return;
    }
    gte_hooks_set(GTE_HOOKS_FG_SOURCE, 1);
}

int gte_fg_source_enabled(void) { return s_cells != nullptr; }

int gte_fg_source_lookup(int32_t sxy, GteFgSource out[2]) {
    if (!s_cells) return 0;
    const Cell* c = cell_of(uint32_t(sxy));
    if (!c || c->primary == 0 || (c->stamp & kConflict)) return 0;
    if (((uint32_t(gpu_frame_count()) - (c->stamp >> 1) + 1) & 0x7FFFFFFF) > 4) return 0;
    int n = 0;
    if (const SourceRecord* r = record_of(c->primary)) copy_out(*r, &out[n++]);
    if (const SourceRecord* r = record_of(c->secondary)) copy_out(*r, &out[n++]);
    return n;
}

const GteFgSource* gte_fg_source_choose(int i, const int count[3], const GteFgSource found[3][2]) {
    if (count[i] == 1) return &found[i][0];
    if (count[i] != 2) return nullptr;
    int reference = -1;
    for (int j = 0; j < 3; ++j) {
        if (j == i || count[j] != 1) continue;
        if (found[j][0].hash == found[i][0].hash) return &found[i][0];
        if (found[j][0].hash == found[i][1].hash) return &found[i][1];
        if (reference < 0) reference = j;
    }
    if (reference < 0) return nullptr;
    // Ids wrap from 0xFFFFFFFF to 1: distances are taken modulo 2^32.
    const uint32_t stamp = found[reference][0].id;
    const int64_t d0 = int32_t(stamp - found[i][0].id), d1 = int32_t(stamp - found[i][1].id);
    return (d1 < 0 ? -d1 : d1) < (d0 < 0 ? -d0 : d0) ? &found[i][1] : &found[i][0];
}

}  // extern "C"

namespace PSXZorv::GTE {

void fgsrc_note(uint32_t sxy, uint32_t site, const GTEVector& vertex, const GTEState& state) {
    if (!s_cells) return;
    Cell* c = cell_of(sxy);
    if (!c) return;
    s_next_id = s_next_id == 0xFFFFFFFFu ? 1 : s_next_id + 1;
    const uint32_t id = s_next_id;
    SourceRecord& r = s_ring[id & (kRingSlots - 1)];
    r = {id,
         vertex_hash(site, vertex),
         site,
         camera_axis(state, 0, vertex),
         camera_axis(state, 1, vertex),
         camera_axis(state, 2, vertex),
         projection_h(state.H)};

    const uint32_t f = frame_number();
    if ((c->stamp >> 1) != f) {
        *c = {id, 0, f << 1};
        return;
    }
    if (const SourceRecord* p = record_of(c->primary); p && same_point(*p, r)) {
        if (p->hash > r.hash) c->primary = id;
        return;
    }
    if (c->secondary == 0) {
        c->secondary = id;
        return;
    }
    if (const SourceRecord* q = record_of(c->secondary); q && same_point(*q, r)) {
        if (q->hash > r.hash) c->secondary = id;
        return;
    }
    c->stamp |= kConflict;
}

}  // namespace PSXZorv::GTE
