// Open-addressed tag tables keyed by packet: insert, lookup with the packet guard, the explicit HUD
// anchor of the current packet and the small repeat/feedback table.
#include "gpu/widescreen/ws_anchor_table.h"

#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_packet.h"
#include "gpu/widescreen/ws_tags.h"
#include "runtime/dma/dma_mod_window.h"

static WsExplicitStats explicit_stats;

const WsExplicitStats& ws_explicit_stats(void) { return explicit_stats; }
void ws_anchor_table_reset(void) { explicit_stats = WsExplicitStats{}; }

extern "C" void ws_hud_anchor_insert_stored(WsAnchorTag* table, uint32_t key, int side, int projected, uint32_t words,
                                            uint64_t guard, uint32_t frame) {
    if (!table) return;
    const uint32_t i = ws_tag_slot(
        key, WS_ANCHOR_SLOTS, WS_PROBES, frame, [&](uint32_t s) { return !table[s].used; },
        [&](uint32_t s) { return table[s].key; }, [&](uint32_t s) { return table[s].frame; });
    WsAnchorTag& t = table[i];
    t.used = 1;
    t.key = key;
    t.frame = frame;
    t.side = int8_t(side < 0 ? -1 : side > 0 ? 1 : 0);
    t.projected = projected ? 1 : 0;
    t.words = words;
    t.guard = guard;
}

extern "C" int ws_hud_anchor_lookup_result_ex(const WsAnchorTag* table, uint32_t key, uint32_t words, uint32_t frame,
                                              int32_t* side, int32_t* projected) {
    if (!table) return 0;
    const uint32_t home = (key >> 2) % WS_ANCHOR_SLOTS;
    for (uint32_t p = 0; p < WS_PROBES; p++) {
        const WsAnchorTag& t = table[(home + p) % WS_ANCHOR_SLOTS];
        if (!t.used || t.key != key) continue;
        if (frame < t.frame || frame - t.frame > 2) return -1;
        // The hash is computed only once key and frame match.
        if (t.words != words || t.guard != ws_packet_guard(words)) return -2;
        if (side) *side = t.side;
        if (projected) *projected = t.projected;
        return 1;
    }
    return 0;
}

extern "C" int ws_explicit_hud_anchor_ex(int32_t* side, void* projected) {
    const uint32_t address = ws_packet_address();
    const uint32_t n = ws_packet_word_count();
    if (address == 0xFFFFFFFFu || n < 1 || n > 12 || (address & 3)) return 0;
    if ((address & 0x1FFFFFFFu) >= 0x800000u && !psx_mod_gpu_dma_memory_contains(address, 4)) return 0;
    int32_t s = 0, pr = 0;
    const int r = ws_hud_anchor_lookup_result_ex(ws_hud_anchor_tags, psx_gpu_packet_key(address), n, ws_frame(), &s,
                                                 &pr);
    if (r == -2) explicit_stats.mismatched++;
    if (r == -1) explicit_stats.stale++;
    if (r != 1) return 0;
    explicit_stats.hits++;
    explicit_stats.last_hit_frame = ws_frame();
    if (side) *side = s;
    if (projected) *static_cast<int32_t*>(projected) = pr;
    return 1;
}

extern "C" uint32_t ws_repeat_rect_tag_lookup(const WsSmallTag* table, uint32_t key, uint32_t words, uint32_t frame) {
    if (!table) return 0;
    const uint32_t home = (key >> 2) % WS_SMALL_SLOTS;
    for (uint32_t p = 0; p < WS_PROBES; p++) {
        const WsSmallTag& t = table[(home + p) % WS_SMALL_SLOTS];
        if (!t.used || t.key != key) continue;
        if (frame < t.frame || frame - t.frame > 2) return 0;
        if (t.words != words || t.guard != ws_packet_guard(words)) return 0;
        return t.value;
    }
    return 0;
}

extern "C" int ws_explicit_cmp_u32(const void* a, const void* b) {
    const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}
