// The depth passes' vertex lists: per-view projections, the depth scale, the moving-object test and
// the identity class of every captured primitive of the two real frames.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gpu/opengl/framegen/fg_hud.h"
#include "gpu/opengl/framegen/reprojection/fg_reprojection.h"

namespace {

constexpr size_t kFirstFloats = 327680;
constexpr float kFarInverse = 1e-6f;
constexpr float kLargeX = 96.0f, kLargeY = 64.0f;
constexpr float kOverlayW = 160.0f, kOverlayH = 120.0f;
constexpr int kMinDepthSamples = 16;

bool push(RpVertexList* list, float x, float y, float inverse, int cls, int view) {
    if (list->count + kRpVertexFloats > list->capacity) {
        size_t want = list->capacity ? list->capacity * 2 : kFirstFloats;
        while (want < list->count + kRpVertexFloats) want *= 2;
        void* p = std::realloc(list->v, want * sizeof(float));
        if (p == nullptr) return false;
        list->v = static_cast<float*>(p);
        list->capacity = want;
    }
    float* at = list->v + list->count;
    at[0] = 2.0f * x;
    at[1] = 2.0f * y;
    at[2] = inverse;
    at[3] = float(cls);
    at[4] = float(view);
    list->count += kRpVertexFloats;
    return true;
}

bool push_triangle(RpVertexList* list, const FgPrim& p, float shift, const float inverse[3], int cls, int view) {
    for (int v = 0; v < 3; ++v)
        if (!push(list, p.x[v] + shift, p.y[v], inverse[v], cls, view)) return false;
    return true;
}

bool push_flat(RpVertexList* list, const FgPrim& p, float shift, int cls) {
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    return push_triangle(list, p, shift, zero, cls, 0);
}

float area_of(const float a[4]) { return (a[2] - a[0] + 1.0f) * (a[3] - a[1] + 1.0f); }

bool any_key(const FgPrim& p) { return p.key[0] != 0 || p.key[1] != 0 || p.key[2] != 0; }

void extent(const FgPrim& p, float* w, float* h) {
    *w = std::max({p.x[0], p.x[1], p.x[2]}) - std::min({p.x[0], p.x[1], p.x[2]});
    *h = std::max({p.y[0], p.y[1], p.y[2]}) - std::min({p.y[0], p.y[1], p.y[2]});
}

bool small_area(const RpViews* views, const float area[4]) {
    return double(area_of(area)) < 0.15 * views->largest_area;
}

bool placeable(const RpViews* views, int view) {
    return view >= 0 && view < 4 && view < views->count && views->usable[view] && views->proj[view][3] != 0.0f &&
           !views->small[view];
}

// The view whose draw area is the primitive's own; -1 when none is placeable.
int matching_view(const RpViews* views, const FgPrim& p) {
    for (int k = 0; k < views->count; ++k)
        if (views->area_hash[k] == p.area_hash && placeable(views, k)) return k;
    return -1;
}

struct LogEntry {
    int op;
    const int32_t* words;
};

LogEntry entry_at(const FgCaptureSlot* slot, uint32_t i) {
    const uint8_t* at = slot->log + slot->offsets[i];
    FgLogHeader h;
    std::memcpy(&h, at, sizeof h);
    return {int(h.op_and_tag & 0xFFFF), reinterpret_cast<const int32_t*>(at + sizeof h)};
}

bool is_triangle(int op) { return (op >= 9 && op <= 12) || op == 28; }
bool is_rectangle(int op) { return op >= 13 && op <= 15; }

bool push_rectangle(RpVertexList* out, const FgCaptureSlot* slot, const int32_t* words, float shift) {
    const float x = float(words[0] - slot->display_x) + shift, y = float(words[1] - slot->display_y);
    return rp_push_quad(out, x, y, x + float(words[2]), y + float(words[3]));
}

// Small 2D elements of a frame drawn again on top as flat.
bool push_overlays(RpVertexList* out, const FgCaptureSlot* slot, const RpViews* views, const uint8_t* hud,
                   float shift) {
    for (uint32_t i = 0; i < slot->entry_count; ++i) {
        const LogEntry e = entry_at(slot, i);
        if (is_rectangle(e.op)) {
            if (float(e.words[2]) <= kOverlayW && float(e.words[3]) <= kOverlayH &&
                !push_rectangle(out, slot, e.words, shift))
                return false;
            continue;
        }
        if (!is_triangle(e.op) || slot->index_map[i] < 0) continue;
        const FgPrim& p = slot->prims.items[slot->index_map[i]];
        if (hud != nullptr && hud[slot->index_map[i]]) continue;
        float w, h;
        extent(p, &w, &h);
        const bool overlay = small_area(views, p.area) || (!any_key(p) && w <= kOverlayW && h <= kOverlayH);
        if (overlay && !push_flat(out, p, shift, kRpFlat)) return false;
    }
    return true;
}

}  // namespace

void rp_vertices_free(RpVertexList* list) {
    std::free(list->v);
    *list = RpVertexList{};
}

int rp_float_cmp(const void* a, const void* b) {
    const float x = *static_cast<const float*>(a), y = *static_cast<const float*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int rp_vm_cmp(const void* a, const void* b) {
    const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

void rp_views(const FgCaptureSlot* newer, const FgCamFit* fit, const FgPlaceState* place, RpViews* out) {
    *out = RpViews{};
    out->count = int(std::min<uint32_t>(fit->view_count, 4));
    double sum[4][3] = {};
    int samples[4] = {};
    for (int k = 0; k < out->count; ++k) {
        out->usable[k] = fit->views[k].ok != 0;
        out->area_hash[k] = fit->views[k].area_hash;
        out->largest_area = std::max(out->largest_area, double(area_of(fit->views[k].area)));
    }
    for (int k = 0; k < out->count; ++k) out->small[k] = small_area(out, fit->views[k].area) ? 1 : 0;
    for (uint32_t i = 0; i < newer->prims.count; ++i) {
        const FgPrim& p = newer->prims.items[i];
        for (int v = 0; v < 3; ++v) {
            const FgPlaceState& s = place[3 * i + v];
            const float x = p.source[3 * v], y = p.source[3 * v + 1], z = p.source[3 * v + 2], h = p.source[9 + v];
            if (s.state != kFgPlaceCamera || s.view < 0 || s.view >= out->count || z < 1.0f || !(h > 0.0f)) continue;
            sum[s.view][0] += double(p.x[v]) - double(h) * x / z;
            sum[s.view][1] += double(p.y[v]) - double(h) * y / z;
            sum[s.view][2] += h;
            ++samples[s.view];
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (samples[k] == 0) {
            out->proj[k][0] = out->proj[k][1] = out->proj[k][3] = 0.0f;
            out->proj[k][2] = 1.0f;
            continue;
        }
        for (int c = 0; c < 3; ++c) out->proj[k][c] = float(sum[k][c] / samples[k]);
        out->proj[k][3] = 1.0f;
    }
}

float rp_pz_scale(const FgCaptureSlot* slot) {
    const uint32_t n = slot->prims.count;
    float* ratios = static_cast<float*>(std::malloc(size_t(n) * 3 * sizeof(float) + 1));
    if (ratios == nullptr) return 1.0f;
    size_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const FgPrim& p = slot->prims.items[i];
        for (int v = 0; v < 3; ++v) {
            const float z = p.source[3 * v + 2];
            if (p.key[v] != 0 && z >= 1.0f && p.z[v] >= 1.0f) ratios[count++] = z / p.z[v];
        }
    }
    float scale = 1.0f;
    if (count >= kMinDepthSamples) {
        std::qsort(ratios, count, sizeof(float), rp_float_cmp);
        scale = ratios[count / 2];
    }
    std::free(ratios);
    return scale;
}

int rp_is_car(const FgPrimList* prims, uint32_t index, const FgCamFit* fit, const FgPlaceState* place) {
    const FgPrim& p = prims->items[index];
    bool moves = false;
    for (int v = 0; v < 3; ++v) {
        const FgPlaceState& s = place[3 * index + v];
        float m[9], b[3];
        if (s.state != kFgPlaceObject || s.view < 0 || !fg_view_affine(fit, s.view, m, b, 0.0f)) return 0;
        const float* q = p.source + 3 * v;
        const float o[3] = {m[0] * q[0] + m[1] * q[1] + m[2] * q[2] + b[0], m[3] * q[0] + m[4] * q[1] + m[5] * q[2] + b[1],
                            m[6] * q[0] + m[7] * q[1] + m[8] * q[2] + b[2]};
        const float d = std::sqrt((o[0] - s.ox) * (o[0] - s.ox) + (o[1] - s.oy) * (o[1] - s.oy) +
                                  (o[2] - s.oz) * (o[2] - s.oz));
        if (d > 0.04f * (std::fabs(q[2]) + 1.0f)) moves = true;
    }
    return moves ? 1 : 0;
}

int rp_push_quad(RpVertexList* list, float x0, float y0, float x1, float y1) {
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners)
        if (!push(list, c[0], c[1], 0.0f, kRpFlat, 0)) return 0;
    return 1;
}

int rp_newer_vertices(const RpFrames* f, const RpViews* views, const uint8_t* hud, float pz_scale, float x_shift,
                      RpVertexList* out) {
    out->count = 0;
    const FgCaptureSlot* slot = f->newer;
    for (uint32_t i = 0; i < slot->entry_count; ++i) {
        const LogEntry e = entry_at(slot, i);
        if (is_rectangle(e.op)) {
            if (!push_rectangle(out, slot, e.words, x_shift)) return 0;
            continue;
        }
        if (!is_triangle(e.op) || slot->index_map[i] < 0) continue;
        const uint32_t index = uint32_t(slot->index_map[i]);
        const FgPrim& p = slot->prims.items[index];
        const FgPlaceState* s = f->place + 3 * index;
        const bool car = rp_is_car(&slot->prims, index, f->fit, f->place) != 0;
        int usable = 0, view = -1;
        for (int v = 0; v < 3; ++v) {
            const bool ok = (s[v].state == kFgPlaceCamera || (s[v].state == kFgPlaceObject && !car)) &&
                            p.source[3 * v + 2] >= 1.0f;
            if (!ok) continue;
            if (usable == 0) view = s[v].view;
            usable += s[v].view == view ? 1 : 0;
        }
        bool ok = true;
        float inverse[3];
        const bool keys = any_key(p);
        if (usable == 3 && placeable(views, view)) {
            for (int v = 0; v < 3; ++v) inverse[v] = 1.0f / p.source[3 * v + 2];
            ok = push_triangle(out, p, x_shift, inverse, kRpPlaced, view);
        } else if (!keys && p.z[0] >= 1.0f && p.z[1] >= 1.0f && p.z[2] >= 1.0f && matching_view(views, p) >= 0) {
            for (int v = 0; v < 3; ++v) inverse[v] = 1.0f / (pz_scale * p.z[v]);
            ok = push_triangle(out, p, x_shift, inverse, kRpPlaced, matching_view(views, p));
        } else {
            if (usable == 0)
                for (int v = 0; v < 3 && view < 0; ++v) view = s[v].view;
            const bool in_small = view >= 0 && view < 4 && view < views->count && views->small[view];
            if (keys && !in_small) {
                float w, h;
                extent(p, &w, &h);
                const bool large = w > kLargeX || h > kLargeY;
                const bool far = large && view >= 0 && view < 4 && view < views->count && views->usable[view] &&
                                 views->proj[view][3] != 0.0f;
                for (float& x : inverse) x = far ? kFarInverse : 0.0f;
                ok = push_triangle(out, p, x_shift, inverse, far ? kRpFar : kRpUnplaced, far ? view : 0);
            } else {
                ok = push_flat(out, p, x_shift, hud != nullptr && hud[index] ? kRpHud : kRpFlat);
            }
        }
        if (!ok) return 0;
    }
    if (!push_overlays(out, slot, views, hud, x_shift)) return 0;
    if (f->older != nullptr && f->older->valid) {
        const float shift = x_shift + float(f->older->wide_margin - slot->wide_margin);
        if (!push_overlays(out, f->older, views, nullptr, shift)) return 0;
    }
    return 1;
}

namespace {

struct KeyedPlace {
    uint32_t key;
    uint32_t vertex;  // index into the newer frame's place states
};

}  // namespace

int rp_older_vertices(const RpFrames* f, const RpViews* views, float x_shift, RpVertexList* out) {
    out->count = 0;
    const FgCaptureSlot* older = f->older;
    const FgPrimList& newer = f->newer->prims;
    KeyedPlace* table = static_cast<KeyedPlace*>(std::malloc(size_t(newer.count) * 3 * sizeof(KeyedPlace) + 1));
    if (table == nullptr) return 0;
    size_t keyed = 0;
    for (uint32_t i = 0; i < newer.count; ++i)
        for (int v = 0; v < 3; ++v)
            if (newer.items[i].key[v] != 0) table[keyed++] = {newer.items[i].key[v], 3 * i + uint32_t(v)};
    std::qsort(table, keyed, sizeof(KeyedPlace), rp_vm_cmp);
    const float pz_scale = rp_pz_scale(older);
    bool ok = true;
    for (uint32_t i = 0; i < older->entry_count && ok; ++i) {
        const LogEntry e = entry_at(older, i);
        if (is_rectangle(e.op)) {
            ok = push_rectangle(out, older, e.words, x_shift);
            continue;
        }
        if (!is_triangle(e.op) || older->index_map[i] < 0) continue;
        const FgPrim& p = older->prims.items[older->index_map[i]];
        float inverse[3];
        if (!any_key(p)) {
            const int view = matching_view(views, p);
            if (p.z[0] >= 1.0f && p.z[1] >= 1.0f && p.z[2] >= 1.0f && view >= 0) {
                for (int v = 0; v < 3; ++v) inverse[v] = 1.0f / (pz_scale * p.z[v]);
                ok = push_triangle(out, p, x_shift, inverse, kRpPlaced, view);
            } else {
                ok = push_flat(out, p, x_shift, kRpFlat);
            }
            continue;
        }
        int views_of[3];
        bool object = false, near = true;
        for (int v = 0; v < 3; ++v) {
            near = near && p.source[3 * v + 2] >= 1.0f;
            const KeyedPlace probe{p.key[v], 0};
            const void* hit =
                p.key[v] != 0 ? std::bsearch(&probe, table, keyed, sizeof(KeyedPlace), rp_vm_cmp) : nullptr;
            if (hit == nullptr) {
                views_of[v] = -1;
                for (int k = 0; k < views->count; ++k)
                    if (views->area_hash[k] == p.area_hash) {
                        views_of[v] = k;
                        break;
                    }
                continue;
            }
            const FgPlaceState& s = f->place[static_cast<const KeyedPlace*>(hit)->vertex];
            object = object || s.state == kFgPlaceObject;
            views_of[v] = s.view;
        }
        if (object) {
            float w, h;
            extent(p, &w, &h);
            const int view = matching_view(views, p);
            const bool far = (w > kLargeX || h > kLargeY) && view >= 0;
            for (float& x : inverse) x = far ? kFarInverse : 0.0f;
            ok = push_triangle(out, p, x_shift, inverse, far ? kRpFar : kRpUnplaced, far ? view : 0);
        } else if (near && views_of[0] == views_of[1] && views_of[1] == views_of[2] && placeable(views, views_of[0])) {
            for (int v = 0; v < 3; ++v) inverse[v] = 1.0f / p.source[3 * v + 2];
            ok = push_triangle(out, p, x_shift, inverse, kRpPlaced, views_of[0]);
        } else {
            ok = push_flat(out, p, x_shift, kRpFlat);
        }
    }
    std::free(table);
    return ok ? 1 : 0;
}
