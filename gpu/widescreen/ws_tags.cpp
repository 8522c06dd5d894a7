// Primitive tags: the tag tables, their writers, and the readers of this layer (tagged, world and
// backdrop primitives, the phase backdrop and recently projected GTE positions).
#include "gpu/widescreen/ws_tags.h"

#include <cmath>
#include <cstring>

#include "gpu/widescreen/backgrounds/ws_background.h"
#include "gpu/widescreen/ws_gte.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_packet.h"
#include "gpu/widescreen/ws_scene.h"

WsTagRecord ws_tags[WS_ANCHOR_SLOTS];
WsAnchorTag ws_hud_anchor_tags[WS_ANCHOR_SLOTS];
WsAnchorTag ws_background_tags[WS_ANCHOR_SLOTS];
WsAnchorTag ws_reveal_clear_tags[WS_ANCHOR_SLOTS];
WsAnchorTag ws_screen_mask_tags[WS_ANCHOR_SLOTS];
WsAnchorTag ws_reveal_edge_tags[WS_ANCHOR_SLOTS];
WsRadialTag ws_radial_screen_mask_tags[WS_ANCHOR_SLOTS];
WsSmallTag ws_repeat_rect_tags[WS_SMALL_SLOTS];
WsSmallTag ws_feedback_rect_tags[WS_SMALL_SLOTS];
WsRoleRecord ws_primitive_roles[WS_ANCHOR_SLOTS];

extern "C" {
int32_t g_dbg_mode = 0;
uint32_t g_dbg_lo = 0, g_dbg_hi = 0, g_dbg_clut = 0;
uint32_t g_dbg_match_n = 0, g_dbg_match_tagged = 0;
uint32_t g_bdg_src_lo = 0, g_bdg_src_hi = 0;
}

namespace {

// HUD and background statistics: requests, refused, hits, stale, changed, last tag | last hit << 32.
enum { STAT_REQUESTS, STAT_REFUSED, STAT_HITS, STAT_STALE, STAT_CHANGED, STAT_FRAMES };

struct TagState {
    bool background_stretch = false;
    uint32_t background_frame = 0;
    bool reveal_edge = false;
    uint64_t hud[6] = {}, background[6] = {};
    uint32_t phase_frame = 0xFFFFFFFFu;
    bool phase_flag = false;
    int32_t last_phase_frame = -1000;
    uint32_t note_frame = 0xFFFFFFFFu;
    uint32_t source_frame = 0xFFFFFFFFu;
    uint32_t gate_matches = 0, gate_tagged = 0;
    bool sxy_tracking = false;
};

TagState st;
TagState st_checkpoint;
uint16_t ws_gte_sxy[1024 * 512];

void set_frame_half(uint64_t* block, bool high, uint32_t frame) {
    block[STAT_FRAMES] = high ? (block[STAT_FRAMES] & 0xFFFFFFFFull) | uint64_t(frame) << 32
                              : (block[STAT_FRAMES] & ~0xFFFFFFFFull) | frame;
}

bool wide_aspect() { return 3 * ws_config().aspect_w > 4 * ws_config().aspect_h; }
bool native_wide_tags() { return ws_config().mode == 2 && wide_aspect(); }
bool hud_active() { return native_wide_tags() || ws_config().ratio_num != ws_config().ratio_den; }
bool wide_frame() { return !gpu_ws_present_native_43(); }

uint32_t command_op(const uint32_t* words) { return words[0] >> 24; }

// Stores a screen or sprite tag under key; guarded with the command words when words is not null.
void store_tag(uint32_t key, int32_t anchor_x, int32_t c, int32_t d, const uint32_t* words, uint32_t n) {
    const uint32_t now = ws_frame();
    const uint32_t i = ws_tag_slot(
        key, WS_ANCHOR_SLOTS, WS_PROBES, now, [](uint32_t s) { return ws_tags[s].key == 0; },
        [](uint32_t s) { return ws_tags[s].key; }, [](uint32_t s) { return ws_tags[s].frame; });
    WsTagRecord& t = ws_tags[i];
    t = WsTagRecord{};
    t.key = key;
    t.frame = now;
    t.anchor_x = anchor_x;
    t.value_c = c;
    t.value_d = d;
    if (words) {
        t.guarded = 1;
        t.words = n;
        t.guard = ws_prepass_packet_guard(words, n);
    }
}

void store_small(WsSmallTag* table, uint32_t key, uint32_t value, const uint32_t* words, uint32_t n) {
    const uint32_t now = ws_frame();
    const uint32_t i = ws_tag_slot(
        key, WS_SMALL_SLOTS, WS_PROBES, now, [&](uint32_t s) { return !table[s].used; },
        [&](uint32_t s) { return table[s].key; }, [&](uint32_t s) { return table[s].frame; });
    table[i] = WsSmallTag{key, now, value, 1, n, ws_prepass_packet_guard(words, n)};
}

// The command words of the node at header address: their count, 0 when unreadable.
uint32_t node_words(uint32_t address, uint32_t* words) {
    if ((address & 3) || address > 0xFFFFFFFBu) return 0;
    return ws_hud_command_words(address + 4, words);
}

void store_anchor(WsAnchorTag* table, uint32_t address, int side, int projected, const uint32_t* words, uint32_t n) {
    ws_hud_anchor_insert_stored(table, psx_gpu_packet_key(address + 4), side, projected, n,
                                ws_prepass_packet_guard(words, n), ws_frame());
}

WsRoleRecord& role_slot(uint32_t key, bool* fresh) {
    const uint32_t now = ws_frame();
    const uint32_t i = ws_tag_slot(
        key, WS_ANCHOR_SLOTS, WS_ROLE_PROBES, now, [](uint32_t s) { return ws_primitive_roles[s].key == 0; },
        [](uint32_t s) { return ws_primitive_roles[s].key; }, [](uint32_t s) { return ws_primitive_roles[s].frame; });
    WsRoleRecord& r = ws_primitive_roles[i];
    *fresh = r.key != key || r.frame != now;
    r.key = key;
    r.frame = now;
    return r;
}

int hud_tag(uint32_t address, int side, int projected) {
    st.hud[STAT_REQUESTS]++;
    uint32_t words[12];
    const uint32_t n = hud_active() && !(address & 3) ? node_words(address, words) : 0;
    if (n == 0) {
        st.hud[STAT_REFUSED]++;
        return 0;
    }
    store_anchor(ws_hud_anchor_tags, address, side, projected, words, n);
    set_frame_half(st.hud, false, ws_frame());
    return 1;
}

// Whether the current packet's key has a current tag in ws_tags; pass 1 may accept guarded tags.
bool tagged_pass(uint32_t key, bool accept_guarded) {
    const uint32_t now = ws_frame(), home = (key >> 2) % WS_ANCHOR_SLOTS;
    const uint32_t n = ws_packet_word_count();
    for (uint32_t p = 0; p < WS_PROBES; p++) {
        const WsTagRecord& t = ws_tags[(home + p) % WS_ANCHOR_SLOTS];
        if (t.key != key || !ws_frame_current(now, t.frame)) continue;
        if (!t.guarded) return true;
        if (accept_guarded && t.words == n && t.guard == ws_packet_guard(n)) return true;
    }
    return false;
}

bool textured_command(const uint32_t* w) { return (w[0] & 0xE4000000u) == 0x24000000u || (w[0] >> 26) == 25; }

// The debug server's backdrop selection; -1 when no gate is set.
int debug_gate(uint32_t address) {
    const uint32_t* w = ws_packet_words();
    const bool textured = textured_command(w);
    bool hit = false;
    switch (g_dbg_mode) {
    case 0: return -1;
    case 1: hit = g_dbg_lo < g_dbg_hi && (address & 0x1FFFFFFFu) >= g_dbg_lo && (address & 0x1FFFFFFFu) <= g_dbg_hi; break;
    case 2: hit = textured && (w[2] >> 16) == g_dbg_clut; break;
    case 3: hit = textured && ((w[4] >> 16) & 0x1FF) == (g_dbg_clut & 0x1FF); break;
    case 4: hit = psx_ws_prim_is_tagged() != 0; break;
    case 5: hit = textured && !psx_ws_prim_is_tagged(); break;
    case 6: hit = textured; break;
    case 7: hit = true; break;
    case 8: hit = !textured; break;
    default: return 0;
    }
    if (!hit) return 0;
    st.gate_matches++;
    if (psx_ws_prim_is_tagged()) st.gate_tagged++;
    return 1;
}

// A guarded screen tag under the node key with strip values c and d.
int screen_tag(uint32_t address, int32_t anchor_x, int32_t c, int32_t d) {
    uint32_t words[12];
    if (ws_config().mode == 0) return 0;
    const uint32_t n = node_words(address, words);
    const uint32_t key = psx_gpu_packet_key(address);
    if (n == 0 || key == 0) return 0;
    store_tag(key, anchor_x, c, d, words, n);
    return 1;
}

}  // namespace

bool ws_reveal_edge_flag(void) { return st.reveal_edge; }
int32_t ws_last_phase_frame(void) { return st.last_phase_frame; }

void ws_tags_gpu_reset(void) {
    st.background_stretch = false;
    st.reveal_edge = false;
}

void ws_tags_reset(void) {
    std::memset(ws_tags, 0, sizeof ws_tags);
    std::memset(ws_hud_anchor_tags, 0, sizeof ws_hud_anchor_tags);
    std::memset(ws_background_tags, 0, sizeof ws_background_tags);
    std::memset(ws_reveal_clear_tags, 0, sizeof ws_reveal_clear_tags);
    std::memset(ws_screen_mask_tags, 0, sizeof ws_screen_mask_tags);
    std::memset(ws_reveal_edge_tags, 0, sizeof ws_reveal_edge_tags);
    std::memset(ws_radial_screen_mask_tags, 0, sizeof ws_radial_screen_mask_tags);
    std::memset(ws_repeat_rect_tags, 0, sizeof ws_repeat_rect_tags);
    std::memset(ws_feedback_rect_tags, 0, sizeof ws_feedback_rect_tags);
    std::memset(ws_primitive_roles, 0, sizeof ws_primitive_roles);
    std::memset(ws_gte_sxy, 0, sizeof ws_gte_sxy);
    st = TagState{};
    g_dbg_mode = 0;
    g_dbg_lo = g_dbg_hi = g_dbg_clut = 0;
    g_dbg_match_n = g_dbg_match_tagged = 0;
    g_bdg_src_lo = g_bdg_src_hi = 0;
    ws_anchor_table_reset();
}

extern "C" {

void psx_ws_sprite_tag(CPUState* cpu) {
    const WsConfig& c = ws_config();
    if (c.mode == 0 || c.sprite_anchor_addr == 0 || !cpu) return;
    const uint32_t key = psx_gpu_packet_key(cpu->r[4]);
    if (key == 0) return;
    const uint32_t word = cpu->read_word ? cpu->read_word(c.sprite_anchor_addr) : 0;
    ws_scene_note_sprite_tag();
    store_tag(key, int16_t(word & 0xFFFF), 0, 0, nullptr, 0);
}

int gpu_ws_tag_screen_prim(uint32_t address, int32_t anchor_x) { return screen_tag(address, anchor_x, 0, 0); }

int gpu_ws_tag_tiled_strip(uint32_t address, int32_t anchor_x, int32_t step, int32_t width) {
    if (width < 1 || width > 256 || step > 4096 || step < width) return 0;
    return screen_tag(address, anchor_x, step, width);
}

int gpu_ws_tag_stretched_prim(uint32_t address, int32_t span_lo, int32_t span_hi, int32_t anchor, int32_t anchor_hi) {
    if (span_lo >= span_hi || !gpu_ws_tag_screen_prim(address, anchor)) return 0;
    const uint32_t key = psx_gpu_packet_key(address), home = (key >> 2) % WS_ANCHOR_SLOTS;
    for (uint32_t p = 0; p < WS_PROBES; p++) {
        WsTagRecord& t = ws_tags[(home + p) % WS_ANCHOR_SLOTS];
        if (t.key != key) continue;
        t.span_lo = span_lo;
        t.span_hi = span_hi;
        t.dst_lo = anchor;
        t.dst_hi = anchor_hi;
        break;
    }
    return 1;
}

int gpu_ws_tag_hud_prim(uint32_t address, int side) { return hud_tag(address, side, 0); }
int gpu_ws_tag_hud_prim_projected(uint32_t address, int side) { return hud_tag(address, side, 1); }

int gpu_ws_tag_background_prim(uint32_t address) {
    st.background[STAT_REQUESTS]++;
    uint32_t words[12];
    const uint32_t n = native_wide_tags() ? node_words(address, words) : 0;
    const uint32_t op = n ? command_op(words) : 0;
    const bool polygon = op >= 0x20 && op <= 0x3F && !(op & 0x02);
    if (n == 0 || !(polygon || op == 0x64 || op == 0x65)) {
        st.background[STAT_REFUSED]++;
        return 0;
    }
    store_anchor(ws_background_tags, address, 0, 0, words, n);
    st.background_stretch = true;
    st.background_frame = ws_frame();
    set_frame_half(st.background, false, ws_frame());
    return 1;
}

int gpu_ws_tag_black_reveal_rect(uint32_t address) {
    uint32_t words[12];
    const uint32_t n = native_wide_tags() ? node_words(address, words) : 0;
    if (n == 0 || (command_op(words) != 0x64 && command_op(words) != 0x65)) return 0;
    store_anchor(ws_reveal_clear_tags, address, 0, 0, words, n);
    return 1;
}

int gpu_ws_tag_repeat_rect(uint32_t address, int32_t repeat_count) {
    if (ws_config().mode != 2 || repeat_count < 1 || repeat_count > 4096) return 0;
    uint32_t words[12];
    const uint32_t n = native_wide_tags() ? node_words(address, words) : 0;
    if (n == 0 || (command_op(words) != 0x64 && command_op(words) != 0x65)) return 0;
    const int32_t w = int32_t(words[3] & 0xFFFF), h = int32_t(words[3] >> 16), u = int32_t(words[2] & 0xFF);
    if (w < 1 || w > 256 || h < 1 || h > 511 || u + w > 256) return 0;
    store_small(ws_repeat_rect_tags, psx_gpu_packet_key(address + 4), uint32_t(repeat_count), words, n);
    return 1;
}

int gpu_ws_tag_feedback_rect(uint32_t address) {
    uint32_t words[12];
    const uint32_t n = native_wide_tags() ? node_words(address, words) : 0;
    if (n == 0 || command_op(words) < 0x64 || command_op(words) > 0x67) return 0;
    // The sampled rows stay within the texture page.
    if (((words[2] >> 8) & 0xFF) + (words[3] >> 16) > 256) return 0;
    store_small(ws_feedback_rect_tags, psx_gpu_packet_key(address + 4), 1, words, n);
    return 1;
}

int gpu_ws_tag_screen_mask_quad(uint32_t address) {
    uint32_t words[12];
    const uint32_t n = native_wide_tags() ? node_words(address, words) : 0;
    if (n != 5 || (command_op(words) != 0x28 && command_op(words) != 0x2A)) return 0;
    store_anchor(ws_screen_mask_tags, address, 0, 0, words, n);
    return 1;
}

int gpu_ws_tag_reveal_edge_quad(uint32_t address, int edges) {
    if ((edges & 3) == 0) return 0;
    uint32_t words[12];
    const uint32_t n = native_wide_tags() ? node_words(address, words) : 0;
    const uint32_t kind = n ? command_op(words) & 0xFC : 0;
    const bool flat = n == 5 && kind == 0x28;
    const bool textured = n == 9 && kind == 0x2C && (words[2] & 0xFFFF) == (words[4] & 0xFFFF) &&
                          (words[2] & 0xFFFF) == (words[6] & 0xFFFF) && (words[2] & 0xFFFF) == (words[8] & 0xFFFF);
    if (!flat && !textured) return 0;
    const int side = (edges & 3) == 1 ? -1 : (edges & 3) == 2 ? 1 : 0;
    store_anchor(ws_reveal_edge_tags, address, side, 0, words, n);
    st.reveal_edge = true;
    return 1;
}

int gpu_ws_tag_radial_screen_mask_quad(uint32_t address, float scale) {
    if (!std::isfinite(scale) || scale < 1.0f || scale > 64.0f) return 0;
    uint32_t words[12];
    const uint32_t n = native_wide_tags() ? node_words(address, words) : 0;
    const uint32_t op = n ? command_op(words) : 0;
    if (!((n == 5 && (op == 0x28 || op == 0x2A)) || (n == 8 && (op == 0x38 || op == 0x3A)))) return 0;
    const uint32_t key = psx_gpu_packet_key(address + 4), now = ws_frame();
    const uint32_t i = ws_tag_slot(
        key, WS_ANCHOR_SLOTS, WS_PROBES, now, [](uint32_t s) { return !ws_radial_screen_mask_tags[s].tag.used; },
        [](uint32_t s) { return ws_radial_screen_mask_tags[s].tag.key; },
        [](uint32_t s) { return ws_radial_screen_mask_tags[s].tag.frame; });
    ws_radial_screen_mask_tags[i] = WsRadialTag{{key, now, 0, 1, 0, n, ws_prepass_packet_guard(words, n)}, scale};
    return 1;
}

uint32_t gpu_ws_tag_hud_primitive(uint32_t address, int side) {
    const uint32_t key = psx_gpu_packet_key(address);
    if (key == 0) return 0;
    bool fresh = false;
    WsRoleRecord& r = role_slot(key, &fresh);
    if (fresh) r.world = 0;
    r.hud_side = int8_t(side < 0 ? -1 : side > 0 ? 1 : 0);
    return key;
}

uint32_t gpu_ws_tag_world_primitive(uint32_t address, int flag) {
    const uint32_t key = psx_gpu_packet_key(address);
    if (key == 0) return 0;
    bool fresh = false;
    WsRoleRecord& r = role_slot(key, &fresh);
    if (fresh) r.hud_side = 0;
    r.world = flag ? 1 : 0;
    return key;
}

int psx_ws_prim_is_tagged(void) {
    const uint32_t address = ws_packet_address();
    if (ws_config().mode == 0 || address == 0xFFFFFFFFu) return 0;
    if (tagged_pass(psx_gpu_packet_key(address - 4), ws_config().mode == 1)) return 1;
    return tagged_pass(psx_gpu_packet_key(address), false) ? 1 : 0;
}

int ws_tagged_world_primitive(void) {
    const uint32_t address = ws_packet_address();
    if (address == 0xFFFFFFFFu) return 0;
    const uint32_t key = psx_gpu_packet_key(address - 4), now = ws_frame(), home = (key >> 2) % WS_ANCHOR_SLOTS;
    for (uint32_t p = 0; p < WS_ROLE_PROBES; p++) {
        const WsRoleRecord& r = ws_primitive_roles[(home + p) % WS_ANCHOR_SLOTS];
        if (r.key == key && ws_frame_current(now, r.frame)) return r.world ? 1 : 0;
    }
    return 0;
}

int gpu_ws_background_stretch_active(void) {
    return st.background_stretch && ws_config().mode == 2 && wide_frame() &&
                   ws_frame_current(ws_frame(), st.background_frame)
               ? 1
               : 0;
}

int gpu_ws_background_requires_full_composite(void) {
    const WsConfig& c = ws_config();
    return native_wide_tags() && (st.background_stretch || c.nw_phase_backdrop || c.nw_flat_backdrop) ? 1 : 0;
}

int psx_ws_prim_in_backdrop(void) {
    const uint32_t address = ws_packet_address(), now = ws_frame(), n = ws_packet_word_count();
    const bool packet = address != 0xFFFFFFFFu;
    if (gpu_ws_background_stretch_active() && packet && n >= 1 && n <= 12 && !(address & 3) &&
        (address & 0x1FFFFFFFu) < 0x200000u) {
        const int r = ws_hud_anchor_lookup_result_ex(ws_background_tags, psx_gpu_packet_key(address), n, now, nullptr,
                                                     nullptr);
        if (r == 1) {
            st.background[STAT_HITS]++;
            set_frame_half(st.background, true, now);
            return 1;
        }
        if (r == -1) st.background[STAT_STALE]++;
        if (r == -2) st.background[STAT_CHANGED]++;
    }
    if (packet) {
        if (st.source_frame != now) {
            st.source_frame = now;
            g_bdg_src_lo = g_bdg_src_hi = address;
        } else {
            if (address < g_bdg_src_lo) g_bdg_src_lo = address;
            if (address > g_bdg_src_hi) g_bdg_src_hi = address;
        }
    }
    const int gate = debug_gate(address);
    if (gate >= 0) return gate;
    if (ws_tagged_world_primitive()) return 0;
    const WsConfig& c = ws_config();
    if (c.nw_textured_edges && (ws_packet_words()[0] & 0xE4000000u) == 0x24000000u) return 2;
    const bool first = st.phase_frame != now;
    if (first) {
        st.phase_frame = now;
        st.phase_flag = false;
    }
    if (c.nw_phase_backdrop) return st.phase_flag ? 0 : 1;
    if (!first && st.phase_flag) return 0;
    return psx_ws_prim_is_tagged();
}

void ws_bg_phase_note(uint32_t command_byte) {
    const uint32_t now = ws_frame();
    if (st.note_frame != now) {
        st.note_frame = now;
        st.phase_flag = false;
    }
    if (command_byte >= 0x30 && command_byte <= 0x3F) {
        st.phase_flag = true;
        st.last_phase_frame = int32_t(now);
    }
}

void gpu_ws_get_tag_stats(uint64_t* hud, uint64_t* background) {
    if (hud) std::memcpy(hud, st.hud, sizeof st.hud);
    if (background) std::memcpy(background, st.background, sizeof st.background);
}

void gpu_ws_get_role_stats(uint64_t* a, uint64_t* b) {
    if (a) std::memset(a, 0, 6 * sizeof(uint64_t));
    if (b) std::memset(b, 0, 6 * sizeof(uint64_t));
}

void psx_ws_dbg_gate_frame_snapshot(void) {
    g_dbg_match_n = st.gate_matches;
    g_dbg_match_tagged = st.gate_tagged;
    st.gate_matches = st.gate_tagged = 0;
}

void gpu_ws_set_gte_sxy_tracking(int on) { st.sxy_tracking = on != 0; }

void gpu_ws_note_gte_sxy(int16_t x, int16_t y) {
    if (!st.sxy_tracking || ws_config().ratio_num == ws_config().ratio_den || !wide_frame()) return;
    const uint32_t cell = ((uint32_t(y & 0x1FF) << 10) | uint32_t(x & 0x3FF)) ^ 0x40200u;
    ws_gte_sxy[cell] = uint16_t((ws_frame() & 0xFFFF) | 0x8000);
}

int gpu_ws_gte_sxy_recent(int32_t x, int32_t y) {
    if (!st.sxy_tracking) return 0;
    const uint32_t cell = ((uint32_t(y & 0x1FF) << 10) | uint32_t(x & 0x3FF)) ^ 0x40200u;
    const uint16_t v = ws_gte_sxy[cell];
    return v != 0 && ((ws_frame() - v) & 0x7FFF) < 9 ? 1 : 0;
}

}  // extern "C"

void ws_tags_checkpoint_save(void) { st_checkpoint = st; }
void ws_tags_checkpoint_restore(void) { st = st_checkpoint; }
