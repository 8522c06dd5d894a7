// Open-addressed tag tables keyed by packet: the anchor-tag table and the small repeat/feedback table.
#pragma once

#include <cstdint>

enum { WS_ANCHOR_SLOTS = 4096, WS_SMALL_SLOTS = 256, WS_PROBES = 8 };

struct WsAnchorTag {
    uint32_t key;
    uint32_t frame;
    int8_t side;
    uint8_t used;
    uint8_t projected;
    uint32_t words;
    uint64_t guard;
};

struct WsSmallTag {
    uint32_t key;
    uint32_t frame;
    uint32_t value;
    uint8_t used;
    uint32_t words;
    uint64_t guard;
};

extern "C" {

// Stores a tag in the first probe that is free or holds key; when all hold other keys, replaces the
// last probe after the home slot whose tag is 3 or more frames old, else the home slot.
void ws_hud_anchor_insert_stored(WsAnchorTag* table, uint32_t key, int side, int projected, uint32_t words,
                                 uint64_t guard, uint32_t frame);
// 1 found (side and projected flag written when asked for), 0 no tag, -1 stale, -2 the current packet
// changed since it was tagged.
int ws_hud_anchor_lookup_result_ex(const WsAnchorTag* table, uint32_t key, uint32_t words, uint32_t frame,
                                   int32_t* side, int32_t* projected);
// 1 when the current packet has a valid explicit HUD anchor; counts hits, stale and mismatching tags.
int ws_explicit_hud_anchor_ex(int32_t* side, void* projected);
// The value of a current small-table tag matching the current packet, else 0.
uint32_t ws_repeat_rect_tag_lookup(const WsSmallTag* table, uint32_t key, uint32_t words, uint32_t frame);
// qsort order of unsigned 32-bit values.
int ws_explicit_cmp_u32(const void* a, const void* b);

}  // extern "C"

// The slot a store uses under the replacement rule; `is_free(i)` and `key_of(i)`, `frame_of(i)`
// describe slot i. Shared by every tag table.
template <typename Free, typename Key, typename Frame>
uint32_t ws_tag_slot(uint32_t key, uint32_t size, uint32_t probes, uint32_t now, Free is_free, Key key_of,
                     Frame frame_of) {
    const uint32_t home = (key >> 2) % size;
    uint32_t victim = home;
    for (uint32_t p = 0; p < probes; p++) {
        const uint32_t i = (home + p) % size;
        if (is_free(i) || key_of(i) == key) return i;
        if (p > 0 && now - frame_of(i) > 2) victim = i;
    }
    return victim;
}

// Explicit-anchor counters: hits, stale tags, mismatching tags and the frame of the last hit.
struct WsExplicitStats {
    uint64_t hits, stale, mismatched;
    uint32_t last_hit_frame;
};
// Tests read the counters through it; gpu_ws_reset clears them through the second.
const WsExplicitStats& ws_explicit_stats(void);
void ws_anchor_table_reset(void);
