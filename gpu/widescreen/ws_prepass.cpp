// Linked-list prepass: walks a GPU display list in guest memory before it executes, keeps the HUD
// items of the topmost layer (with their panels and parts), groups them and validates the list while
// it runs.
#include "gpu/widescreen/ws_prepass.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "gpu/display.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_packet.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_ui_groups.h"
#include "gpu/widescreen/views/ws_viewport.h"
#include "runtime/dma/dma_mod_window.h"

static WsPrepassNode ws_ui_prepass_nodes[WS_PREPASS_NODES];
static uint16_t ws_ui_prepass_order[WS_PREPASS_NODES];
static WsPrepassItem ws_ui_prepass[WS_PREPASS_ITEMS];
// Item indices sorted by packet key, for the per-packet lookup.
static uint16_t item_order[WS_PREPASS_ITEMS];

namespace {

constexpr uint32_t kWalkGuard = 262145;

struct Prepass {
    uint32_t items = 0, nodes = 0;
    int dense = 0;
    uint16_t top_rank = 0xFFFF;
    uint64_t change = 0;
    uint64_t sorted_change = ~0ull;
    uint32_t sorted_nodes = 0;
    WsPrepassStats stats = {};
    WsPrepassDropped samples[WS_PREPASS_SAMPLES] = {};
    uint32_t sample_count = 0;
};

Prepass pp;
uint8_t keep[WS_PREPASS_ITEMS];
int32_t run_y0[WS_PREPASS_ITEMS], run_y1[WS_PREPASS_ITEMS];
WsUiItem group_items[WS_PREPASS_ITEMS];

// The render-pass checkpoint's copy.
struct PrepassCheckpoint {
    Prepass pp;
    WsPrepassNode nodes[WS_PREPASS_NODES];
    uint16_t node_order[WS_PREPASS_NODES];
    WsPrepassItem items[WS_PREPASS_ITEMS];
    uint16_t item_order[WS_PREPASS_ITEMS];
};
PrepassCheckpoint saved;

void empty_grouping() {
    pp.items = pp.nodes = 0;
    pp.change++;
    pp.top_rank = 0xFFFF;
}

void invalidate(int reason, uint32_t key) {
    pp.stats.stale_why[reason - 1]++;
    pp.stats.invalidations++;
    pp.stats.stale++;
    pp.stats.stale_key = key;
    empty_grouping();
}

// The node index of key, or -1 (binary search over the sorted index).
int32_t find_node(uint32_t key) {
    if (pp.sorted_change != pp.change || pp.sorted_nodes != pp.nodes) {
        for (uint32_t i = 0; i < pp.nodes; i++) ws_ui_prepass_order[i] = uint16_t(i);
        std::qsort(ws_ui_prepass_order, pp.nodes, sizeof(uint16_t), ws_ui_prepass_order_cmp);
        pp.sorted_change = pp.change;
        pp.sorted_nodes = pp.nodes;
    }
    uint32_t lo = 0, hi = pp.nodes;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (ws_ui_prepass_nodes[ws_ui_prepass_order[mid]].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < pp.nodes && ws_ui_prepass_nodes[ws_ui_prepass_order[lo]].key == key) return ws_ui_prepass_order[lo];
    return -1;
}

struct Walk {
    int32_t area_left, area_right, offset_x;
    GpuDisplayInfo info;
    int32_t b, w, h;
    int32_t rank = -1, top_draw_rank = -1;
};

int32_t display_base(const Walk& k) {
    const int32_t width = int32_t(k.info.width);
    if (k.area_right - k.area_left + 1 == width) return k.area_left;
    const uint32_t n = std::min<uint32_t>(g_gpu.display_x_history_count, 4);
    for (uint32_t i = 0; i < n; i++)
        if (g_gpu.display_x_history[i] == k.area_left) return k.area_left;
    for (uint32_t i = 0; i < n; i++) {
        const int32_t p = g_gpu.display_x_history[i];
        if (p <= k.area_left && k.area_left < p + width && p >= 0) return p;
    }
    return int32_t(k.info.x);
}

uint32_t word_at(const uint32_t* w, uint32_t n, uint32_t i) { return i < n ? w[i] : 0; }

void count_dropped(const WsPrepassItem& it) {
    pp.stats.dropped++;
    if (pp.sample_count < WS_PREPASS_SAMPLES)
        pp.samples[pp.sample_count++] = WsPrepassDropped{it.x, it.y, it.width, it.height, it.rank, it.opcode};
}

// Classifies one drawing packet of the list into an item (or a refusal counter).
void classify(const Walk& k, uint32_t address, const uint32_t* w, uint32_t n) {
    const uint32_t op = w[0] >> 24;
    int32_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
    bool not_axis = false, polygon = false, textured = false;
    auto vertex = [&](uint32_t word) {
        const int32_t x = int32_t(word << 21) >> 21, y = int32_t((word >> 16) << 21) >> 21;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    };
    if (op >= 0x20 && op <= 0x3F) {
        polygon = true;
        textured = op & 0x04;
        const uint32_t stride = 1 + (textured ? 1 : 0) + ((op & 0x10) ? 1 : 0), count = (op & 0x08) ? 4 : 3;
        int32_t xs[4], ys[4];
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t word = word_at(w, n, 1 + stride * i);
            xs[i] = int32_t(word << 21) >> 21;
            ys[i] = int32_t((word >> 16) << 21) >> 21;
            vertex(word);
        }
        not_axis = count == 3 || !ws_axis_aligned_quad(xs, ys);
        if (not_axis) pp.stats.not_axis++;
    } else if (op >= 0x60 && op <= 0x7F) {
        static const int32_t fixed[4] = {0, 1, 8, 16};
        int32_t rw = fixed[(op >> 3) & 3], rh = rw;
        if (rw == 0) {
            const uint32_t size = word_at(w, n, (op & 0x04) ? 3 : 2);
            rw = int32_t(size & 0x3FF);
            rh = int32_t((size >> 16) & 0x1FF);
            if (rw == 0 || rh == 0) {
                pp.stats.degenerate++;
                return;
            }
        }
        vertex(word_at(w, n, 1));
        xmax = xmin + rw;
        ymax = ymin + rh;
    } else {
        pp.stats.refused_opcode++;
        return;
    }
    const int32_t width = xmax - xmin, height = ymax - ymin;
    const int32_t base = display_base(k), dx = k.offset_x - base, m = k.w / 64;
    if (xmin + dx <= k.b + m && xmax + dx >= k.b + k.w - m) {
        pp.stats.too_big++;
        return;
    }
    if (!((width <= k.w / 2 || height <= k.h / 4) && (width < k.w / 4 || height < k.h / 2))) {
        pp.stats.too_big++;
        return;
    }
    const int32_t centre = ymin + height / 2;
    uint32_t signature = centre < 0 ? 0 : ((uint32_t(centre) & 0xFFFF) / 3) & 0xF8;
    if (!polygon || textured) signature ^= (word_at(w, n, 2) >> 16) * 0x9E3779B1u;
    if (polygon && textured) {
        const uint32_t stride = 2 + ((op & 0x10) ? 1 : 0);
        signature ^= (word_at(w, n, stride + 2) >> 5) & 0xFF800;
    }
    signature ^= polygon ? 1 : 2;
    if (signature == 0) signature = 1;
    WsPrepassItem& it = ws_ui_prepass[pp.items];
    it = WsPrepassItem{};
    it.signature = signature;
    it.x = xmin + dx - k.b;
    it.width = width;
    it.y = ymin;
    it.height = height;
    it.index = pp.items;
    it.key = psx_gpu_packet_key(address);
    it.rank = uint16_t(k.rank);
    it.dx = dx;
    it.opcode = uint8_t(op);
    it.full_width = k.area_right - k.area_left + 1 >= int32_t(k.info.width) ? 1 : 0;
    it.not_axis = not_axis ? 1 : 0;
    it.words = n;
    it.guard = ws_prepass_packet_guard(w, n);
    pp.items++;
}

bool encloses(const WsPrepassItem& o, const WsPrepassItem& i) {
    return o.x <= i.x && o.x + o.width >= i.x + i.width && o.y <= i.y && o.y + o.height >= i.y + i.height;
}

bool x_overlap(const WsPrepassItem& a, const WsPrepassItem& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width;
}

int32_t v_gap(const WsPrepassItem& a, const WsPrepassItem& b) {
    if (a.y + a.height <= b.y) return b.y - (a.y + a.height);
    if (b.y + b.height <= a.y) return a.y - (b.y + b.height);
    return 0;
}

// Keeps the top rank's axis-aligned items, their backing panels one rank below and the parts they
// enclose; compacts the kept items to the front.
void keep_rules(const Walk& k) {
    const uint32_t n = pp.items;
    if (k.top_draw_rank < 0) {
        for (uint32_t i = 0; i < n; i++) count_dropped(ws_ui_prepass[i]);
        pp.items = 0;
        return;
    }
    const int32_t top = k.top_draw_rank;
    int32_t panel = -1;
    for (uint32_t i = 0; i < n; i++)
        if (!ws_ui_prepass[i].not_axis && ws_ui_prepass[i].rank < top) panel = std::max<int32_t>(panel, ws_ui_prepass[i].rank);
    std::memset(keep, 0, n);
    for (uint32_t i = 0; i < n; i++) keep[i] = ws_ui_prepass[i].rank == top && !ws_ui_prepass[i].not_axis;
    const int32_t quarter_h = k.h / 4;
    for (bool changed = panel >= 0; changed;) {
        changed = false;
        for (uint32_t i = 0; i < n; i++) {
            const WsPrepassItem& c = ws_ui_prepass[i];
            if (keep[i] || c.not_axis || c.rank != panel) continue;
            const bool flat_panel = (c.opcode >= 0x60 && c.opcode <= 0x63) || (c.opcode >= 0x28 && c.opcode <= 0x2B) ||
                                    (c.opcode >= 0x38 && c.opcode <= 0x3B);
            const bool small = c.width <= k.w / 4 && c.height <= quarter_h;
            for (uint32_t j = 0; j < n && !keep[i]; j++) {
                if (!keep[j] || j == i) continue;
                const WsPrepassItem& o = ws_ui_prepass[j];
                if ((flat_panel && encloses(c, o)) || (small && x_overlap(c, o) && v_gap(c, o) < 5)) {
                    keep[i] = 1;
                    pp.stats.backing_panels++;
                    changed = true;
                }
            }
        }
    }
    for (uint32_t i = 0; i < n; i++) {
        const WsPrepassItem& p = ws_ui_prepass[i];
        if (keep[i] || !p.not_axis || p.rank != top) continue;
        int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
        for (uint32_t j = 0; j < n; j++) {
            const WsPrepassItem& o = ws_ui_prepass[j];
            if (!keep[j] || o.not_axis || !x_overlap(o, p) || v_gap(o, p) > 0) continue;
            x0 = std::min(x0, o.x);
            y0 = std::min(y0, o.y);
            x1 = std::max(x1, o.x + o.width);
            y1 = std::max(y1, o.y + o.height);
        }
        if (x0 <= p.x && x1 >= p.x + p.width && y0 <= p.y && y1 >= p.y + p.height) {
            keep[i] = 2;
            pp.stats.enclosed_parts++;
        }
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (keep[i])
            ws_ui_prepass[kept++] = ws_ui_prepass[i];
        else
            count_dropped(ws_ui_prepass[i]);
    }
    pp.items = kept;
    pp.top_rank = uint16_t(top);
}

void assign_groups(const Walk& k) {
    const uint32_t n = pp.items;
    if (n == 0) return;
    const WsConfig& c = ws_config();
    pp.dense = n >= 32 && !c.gte_game_mode ? 1 : 0;
    if (pp.dense && ws_local_viewport_native_wide_split()) pp.dense = gpu_ws_local_viewport_gate() ? 0 : 1;
    for (uint32_t i = 0; i < n; i++) {
        const WsPrepassItem& it = ws_ui_prepass[i];
        group_items[i] = WsUiItem{int32_t(it.signature), it.x, it.width, it.y, it.height, 0, 0};
    }
    ws_ui_group_assign(group_items, int32_t(n), k.w, pp.dense, c.auto_ui_in_place ? 1 : 0);
    for (uint32_t i = 0; i < n; i++) {
        run_y0[i] = INT32_MAX;
        run_y1[i] = INT32_MIN;
    }
    for (uint32_t i = 0; i < n; i++) {
        WsPrepassItem& it = ws_ui_prepass[i];
        it.cx = group_items[i].anchor_x + k.b - it.dx;
        it.index = uint32_t(group_items[i].group);
        run_y0[it.index] = std::min(run_y0[it.index], it.y);
        run_y1[it.index] = std::max(run_y1[it.index], it.y + it.height);
    }
    for (uint32_t i = 0; i < n; i++) {
        WsPrepassItem& it = ws_ui_prepass[i];
        const int32_t y0 = run_y0[it.index], y1 = run_y1[it.index];
        it.run_y = y0;
        it.run_height = y1 - y0;
        // A run in the lower half anchors at its bottom, one in the upper half at its top.
        it.cy = (y0 + y1) / 2 >= k.h / 2 ? y1 : y0;
    }
    if (!gpu_ws_local_viewport_configured() || c.mode == 2 || !ws_vertical_split_active()) return;
    const int32_t w = ws_disp_w();
    for (uint32_t g = 0; g < n; g++) {
        int32_t x0 = INT32_MAX, x1 = INT32_MIN;
        bool any = false, full = true;
        for (uint32_t i = 0; i < n; i++) {
            if (ws_ui_prepass[i].index != g) continue;
            any = true;
            full = full && ws_ui_prepass[i].full_width;
            x0 = std::min(x0, ws_ui_prepass[i].x);
            x1 = std::max(x1, ws_ui_prepass[i].x + ws_ui_prepass[i].width);
        }
        if (!any || !full || !(x0 < w / 2 && w / 2 < x1) || x1 - x0 > w / 2 || run_y1[g] - run_y0[g] > k.h / 4)
            continue;
        for (uint32_t i = 0; i < n; i++) {
            if (ws_ui_prepass[i].index != g) continue;
            ws_ui_prepass[i].shared = 1;
            ws_ui_prepass[i].cx = w / 2 + k.b - ws_ui_prepass[i].dx;
        }
    }
}

}  // namespace

extern "C" int ws_ui_prepass_order_cmp(const void* a, const void* b) {
    const uint16_t i = *static_cast<const uint16_t*>(a), j = *static_cast<const uint16_t*>(b);
    const uint32_t ki = ws_ui_prepass_nodes[i].key, kj = ws_ui_prepass_nodes[j].key;
    if (ki != kj) return ki < kj ? -1 : 1;
    return i < j ? -1 : i > j ? 1 : 0;
}

extern "C" void gpu_ws_prepass_linked_list(uint32_t address) {
    pp.items = pp.nodes = 0;
    pp.dense = 0;
    pp.change++;
    pp.top_rank = 0xFFFF;
    pp.stats = WsPrepassStats{};
    pp.sample_count = 0;
    const WsConfig& c = ws_config();
    if (!c.auto_ui_squash || c.ratio_num == c.ratio_den || gpu_ws_present_native_43()) return;
    Walk k;
    k.area_left = g_gpu.draw_area_left;
    k.area_right = g_gpu.draw_area_right;
    k.offset_x = g_gpu.draw_offset_x;
    gpu_get_display_info(&k.info);
    k.b = ws_disp_x();
    k.w = ws_disp_w();
    k.h = k.info.height ? int32_t(k.info.height) : 240;
    uint32_t node = psx_mod_gpu_dma_resolve_address(address);
    uint32_t words[256];
    for (uint32_t walked = 0;; walked++) {
        uint32_t header = 0;
        if (walked >= kWalkGuard || pp.nodes >= WS_PREPASS_NODES) {
            pp.stats.cap++;
            empty_grouping();
            return;
        }
        if (!ws_guest_words(node, 1, &header)) break;
        const uint32_t count = header >> 24;
        if (!ws_guest_words(node + 4, count, words)) break;
        ws_ui_prepass_nodes[pp.nodes++] = WsPrepassNode{psx_gpu_packet_key(node), header, count,
                                                        ws_prepass_packet_guard(words, count)};
        pp.change++;
        if (count == 0) k.rank++;
        for (uint32_t pos = 0; pos < count;) {
            const uint32_t op = words[pos] >> 24;
            const int n = gp0_command_word_count(op);
            if (n < 1 || (op >= 0xA0 && op <= 0xBF) || pos + uint32_t(n) > count) break;
            if (op >= 0x20 && op <= 0x7F && k.rank >= 0) {
                k.top_draw_rank = std::max(k.top_draw_rank, k.rank);
                if (pp.items < WS_PREPASS_ITEMS) classify(k, node + 4 + 4 * pos, words + pos, uint32_t(n));
            }
            const uint32_t word = words[pos];
            if (op == 0xE3) k.area_left = int32_t(word & 0x3FF);
            if (op == 0xE4) k.area_right = int32_t(word & 0x3FF);
            if (op == 0xE5) k.offset_x = int32_t(word << 21) >> 21;
            pos += uint32_t(n);
        }
        if ((header & 0xFFFFFF) == 0xFFFFFF) break;
        node = psx_mod_gpu_dma_resolve_address(header & 0xFFFFFF);
    }
    if (pp.items == 0) return;
    keep_rules(k);
    assign_groups(k);
    for (uint32_t i = 0; i < pp.items; i++) item_order[i] = uint16_t(i);
    std::sort(item_order, item_order + pp.items,
              [](uint16_t a, uint16_t b) { return ws_ui_prepass[a].key < ws_ui_prepass[b].key; });
}

extern "C" void gpu_ws_validate_linked_list_header(uint32_t node, uint32_t header) {
    if (pp.items == 0) return;
    const uint32_t key = psx_gpu_packet_key(node);
    const int32_t i = find_node(key);
    if (i < 0)
        invalidate(2, key);
    else if (ws_ui_prepass_nodes[i].header != header)
        invalidate(3, key);
}

extern "C" void gpu_ws_validate_linked_list_node(uint32_t node, uint32_t word_count) {
    if (pp.items == 0) return;
    const uint32_t key = psx_gpu_packet_key(node);
    const int32_t i = find_node(key);
    if (i < 0) {
        invalidate(2, key);
        return;
    }
    if (ws_ui_prepass_nodes[i].words != word_count) {
        invalidate(4, key);
        return;
    }
    uint32_t words[256];
    if (!ws_guest_words(node + 4, word_count & 0xFF, words) ||
        ws_prepass_packet_guard(words, word_count & 0xFF) != ws_ui_prepass_nodes[i].guard)
        invalidate(5, key);
}

const WsPrepassItem* ws_auto_ui_record(void) {
    const uint32_t address = ws_packet_address();
    if (pp.items == 0 || address == 0xFFFFFFFFu) return nullptr;
    const uint32_t key = psx_gpu_packet_key(address), n = ws_packet_word_count();
    const uint16_t* at = std::lower_bound(item_order, item_order + pp.items, key,
                                          [](uint16_t i, uint32_t k) { return ws_ui_prepass[i].key < k; });
    if (at == item_order + pp.items || ws_ui_prepass[*at].key != key) return nullptr;
    const WsPrepassItem& it = ws_ui_prepass[*at];
    if (it.words != n || it.guard != ws_packet_guard(n)) {
        invalidate(1, key);
        return nullptr;
    }
    return &it;
}

uint32_t ws_prepass_item_count(void) { return pp.items; }
const WsPrepassItem* ws_prepass_items(void) { return ws_ui_prepass; }
uint32_t ws_prepass_dropped_samples(const WsPrepassDropped** samples) {
    *samples = pp.samples;
    return pp.sample_count;
}
const WsPrepassStats& ws_prepass_stats(void) { return pp.stats; }
int ws_prepass_dense(void) { return pp.dense; }
int32_t ws_prepass_rank(void) { return pp.top_rank == 0xFFFF ? -1 : int32_t(pp.top_rank); }
void ws_prepass_reset(void) { pp = Prepass{}; }

void ws_prepass_checkpoint_save(void) {
    saved.pp = pp;
    std::copy_n(ws_ui_prepass_nodes, pp.nodes, saved.nodes);
    std::copy_n(ws_ui_prepass_order, pp.nodes, saved.node_order);
    std::copy_n(ws_ui_prepass, pp.items, saved.items);
    std::copy_n(item_order, pp.items, saved.item_order);
}

void ws_prepass_checkpoint_restore(void) {
    pp = saved.pp;
    std::copy_n(saved.nodes, pp.nodes, ws_ui_prepass_nodes);
    std::copy_n(saved.node_order, pp.nodes, ws_ui_prepass_order);
    std::copy_n(saved.items, pp.items, ws_ui_prepass);
    std::copy_n(saved.item_order, pp.items, item_order);
}
