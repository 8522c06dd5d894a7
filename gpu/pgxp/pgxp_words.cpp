// Precise geometry: memory-word shadows: invalidation by the bus, capture and restore.
#include "gpu/pgxp/pgxp_words.h"

#include <cstring>

#include "gpu/pgxp/pgxp_internal.h"
#include "runtime/dma/dma_mod_window.h"
#include "runtime/memory/memory.h"

using namespace pgxp;

namespace pgxp {
const uint32_t* trace_pc_source = nullptr;
const uint64_t* trace_frame_source = nullptr;
}  // namespace pgxp

namespace {

// An address a guest record may name: aligned, mapped, and inside RAM, the scratchpad or the
// used part of the mod memory window.
bool guest_address_ok(uint32_t address) {
    if (address > 0xBFFFFFFFu || (address & 3)) return false;
    const uint32_t b = address & 0x1FFFFFFFu;
    if (b < 0x00800000u || (b & 0x1FFFFC00u) == 0x1F800000u) return true;
    return psx_mod_gpu_dma_memory_contains(address, 4) != 0;
}

uint32_t canonical(uint32_t address) {
    uint32_t p = address & 0x1FFFFFFCu;
    if (p < 0x00800000u) p &= g_psx_ram_mask;
    return p;
}

int restore(uint32_t address, uint32_t value, const PGXPWordShadow* r, bool relocated) {
    if (!r || !checkpoint_open() || checkpoint_broken()) return 0;
    if (!guest_address_ok(address) || !guest_address_ok(r->address)) return 0;
    if (canonical(r->address) != r->address) return 0;
    if (!relocated && canonical(address) != r->address) return 0;
    if (value != r->value || r->live > 1) return 0;
    if (r->generation != checkpoint_saved_generation()) return 0;
    if (r->live && !g.enabled) return 0;
    uint32_t bit = 0;
    if (!slot_of(address, &bit)) return r->live ? 0 : 1;
    PGXPValue* s = journaled(address);
    if (checkpoint_broken()) return 1;
    if (r->live) {
        s->x = r->x;
        s->y = r->y;
        s->z = r->z;
        s->flags = r->flags;
        s->value = r->value;
        s->generation = g.generation;
        std::memcpy(s->projection, r->projection, sizeof s->projection);
    } else {
        s->x = s->y = 0;
        s->z = s->flags = 0;
        s->value = s->generation = 0;
    }
    return 1;
}

}  // namespace

extern "C" void pgxp_invalidate_word(uint32_t address) {
    if (!g.active) return;
    if (PGXPValue* s = journaled(address)) s->generation = 0;
}

extern "C" int pgxp_capture_word_shadow(uint32_t address, uint32_t value, PGXPWordShadow* out) {
    if (!out || !guest_address_ok(address)) return 0;
    std::memset(out, 0, sizeof *out);
    out->address = canonical(address);
    out->value = value;
    out->generation = g.generation;
    const PGXPValue* s = g.enabled ? slot_of(address, nullptr) : nullptr;
    if (s && live(*s) && s->value == value) {
        out->live = 1;
        out->x = s->x;
        out->y = s->y;
        out->z = s->z;
        out->flags = s->flags;
        std::memcpy(out->projection, s->projection, sizeof out->projection);
    }
    return 1;
}

extern "C" int pgxp_restore_word_shadow(uint32_t address, uint32_t value, const PGXPWordShadow* record) {
    return restore(address, value, record, false);
}

extern "C" int pgxp_restore_relocated_word_shadow(uint32_t address, uint32_t value, const PGXPWordShadow* record) {
    return restore(address, value, record, true);
}

extern "C" void pgxp_set_trace_sources(const uint32_t* pc, const uint64_t* frame) {
    trace_pc_source = pc;
    trace_frame_source = frame;
}
