// UI group assignment: a union-find over the prepass items joins overlapping, neighbouring and
// same-key items; every group anchors at one x.
#include "gpu/widescreen/ws_ui_groups.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

int32_t thirds(int64_t left, int64_t right, int32_t w) {
    const int64_t t = 3 * (left + right);
    if (t < 2 * int64_t(w)) return 0;
    if (t > 4 * int64_t(w)) return w;
    return w / 2;
}

int32_t span_anchor(int32_t left, int32_t right, int32_t w, bool in_place) {
    return in_place ? left + (right - left) / 2 : thirds(left, right, w);
}

int32_t gap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    if (a1 <= b0) return b0 - a1;
    if (b1 <= a0) return a0 - b1;
    return 0;
}

size_t root(size_t* parent, size_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

}  // namespace

extern "C" int32_t ws_ui_anchor_for_bounds(int32_t x, int32_t width, int32_t display_width) {
    return thirds(x, int64_t(x) + width, display_width);
}

extern "C" void ws_ui_group_assign(WsUiItem* items, int32_t count, int32_t w, int dense, int in_place) {
    if (!items || count <= 0 || w <= 0) return;
    if (dense) {
        for (int32_t i = 0; i < count; i++) {
            items[i].anchor_x = w / 2;
            items[i].group = i;
        }
        return;
    }
    size_t* parent = new (std::nothrow) size_t[size_t(count)];
    if (!parent) {
        for (int32_t i = 0; i < count; i++) {
            WsUiItem& it = items[i];
            it.anchor_x = in_place ? it.x + it.width / 2 : thirds(it.x, int64_t(it.x) + it.width, w);
            it.group = i;
        }
        return;
    }
    for (int32_t i = 0; i < count; i++) parent[i] = size_t(i);
    for (int32_t j = 0; j < count; j++) {
        const WsUiItem& a = items[j];
        for (int32_t l = j + 1; l < count; l++) {
            const WsUiItem& b = items[l];
            const int32_t hgap = gap(a.x, a.x + a.width, b.x, b.x + b.width);
            const int32_t vgap = gap(a.y, a.y + a.height, b.y, b.y + b.height);
            const bool x_overlap = !(a.x + a.width <= b.x || b.x + b.width <= a.x);
            const bool join = (x_overlap && vgap <= 4) || (a.join_key == b.join_key && hgap <= WS_UI_JOIN_GAP) ||
                              (l == j + 1 && hgap <= WS_UI_JOIN_GAP && vgap <= 4);
            if (!join) continue;
            const size_t rj = root(parent, size_t(j)), rl = root(parent, size_t(l));
            if (rj != rl) parent[rl] = rj;
        }
    }
    for (int32_t i = 0; i < count; i++) parent[i] = root(parent, size_t(i));
    for (int32_t r = 0; r < count; r++) {
        if (parent[r] != size_t(r)) continue;
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (int32_t i = 0; i < count; i++) {
            if (parent[i] != size_t(r)) continue;
            lo = std::min(lo, items[i].x);
            hi = std::max(hi, items[i].x + items[i].width);
        }
        const int32_t anchor = span_anchor(lo, hi, w, in_place != 0);
        for (int32_t i = 0; i < count; i++) {
            if (parent[i] != size_t(r)) continue;
            items[i].group = r;
            items[i].anchor_x = anchor;
        }
    }
    delete[] parent;
}
