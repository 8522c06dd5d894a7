// Frame capture for frame generation: each real frame's drawing log, one source record per triangle,
// the renderer state at its start and, once complete, its primitive list; four rotating slots.
#include "gpu/opengl/framegen/fg_capture.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gpu/opengl/framegen/fg_pacing.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/presenting/gl_present_record.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"

extern "C" int glb_scale(void);

namespace {

constexpr int kSlots = 4;
constexpr uint32_t kFnvBasis = 2166136261u;
constexpr uint64_t kFirstLogBytes = 1ull << 20;
constexpr uint32_t kFirstEntries = 8192;
constexpr uint32_t kFirstSources = 4096;

struct CaptureState {
    FgCaptureSlot slots[kSlots];
    int current = 0, newest = -1, older = -1;
    int display = -1;  // index into the display buffers the current capture draws into
    int tainted = 0;
    int handed_over = 0;
    int first_present = 0;  // the next present record counts as the first
    int paired = 0;  // the last present record's answer of fg_capture_present
    FgDisplayBuffers displays;
    FgSourceRecord* sources = nullptr;
    uint32_t source_count = 0, source_capacity = 0;
    int precise_on = 0;
    float precise[6] = {};
    int depth_on = 0;
    float depth[3] = {};
    int source_on = 0;
    FgSourcePayload source{};
};

CaptureState s_c;
// Source records received; read by the status on other threads.
std::atomic<uint64_t> s_source_triangles{0};

uint32_t word(const void* p, int i) {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + 4 * i, 4);
    return v;
}

float fword(const void* p, int i) {
    float v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + 4 * i, 4);
    return v;
}

}  // namespace

FgStateSnapshot fg_state_take(void) {
    const GlWideState& w = gl_wide_state();
    FgStateSnapshot s{};
    s.semi_enabled = g_glb.semi;
    s.semi_mode = g_glb.blend_mode & 3;
    s.mask_set = g_glb.set_mask ? 1 : 0;
    s.mask_check = g_glb.check_mask;
    s.tw_mask_x = g_glb.tw_mask_x;
    s.tw_mask_y = g_glb.tw_mask_y;
    s.tw_offset_x = g_glb.tw_offset_x;
    s.tw_offset_y = g_glb.tw_offset_y;
    s.mod_r = g_glb.mod_r;
    s.mod_g = g_glb.mod_g;
    s.mod_b = g_glb.mod_b;
    s.mod_raw = g_glb.raw;
    s.area_x1 = g_glb.area_x1;
    s.area_y1 = g_glb.area_y1;
    s.area_x2 = g_glb.area_x2;
    s.area_y2 = g_glb.area_y2;
    s.offset_x = g_glb.offset_x;
    s.offset_y = g_glb.offset_y;
    s.wide_target_on = w.bound != 0 ? 1 : 0;
    s.wide_target = w.origin;
    s.view_on = w.view_on;
    s.view_x = w.view_x;
    s.view_left_clip = w.left_clip;
    s.view_right_clip = w.right_clip;
    rth_backdrop_mode(&s.backdrop_flat, &s.backdrop_viewport, &s.backdrop_full);
    return s;
}

namespace {

void clear_pending() {
    s_c.precise_on = 0;
    s_c.depth_on = 0;
    s_c.source_on = 0;
}

// Empties slot `i` for a new capture and drops the taint; storage is kept.
void restart_slot(int i) {
    FgCaptureSlot& slot = s_c.slots[i];
    slot.log_used = 0;
    slot.entry_count = 0;
    slot.valid = 0;
    fg_prims_reset(&slot.prims);
    slot.start = fg_state_take();
    s_c.source_count = 0;
    clear_pending();
    s_c.tainted = 0;
    s_c.current = i;
}

// The first display buffer that contains (x, y), or -1.
int display_at(int32_t x, int32_t y) {
    for (int i = 0; i < s_c.displays.count; ++i) {
        const int32_t* r = s_c.displays.rect[i];
        if (x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3]) return i;
    }
    return -1;
}

template <typename T, typename N>
bool grow(T** items, N* capacity, uint64_t needed, N first) {
    if (needed <= *capacity) return true;
    uint64_t size = *capacity ? *capacity : first;
    while (size < needed) size *= 2;
    if (size > uint64_t(N(~N(0)))) return false;
    void* p = std::realloc(*items, size_t(size) * sizeof(T));
    if (p == nullptr) return false;
    *items = static_cast<T*>(p);
    *capacity = N(size);
    return true;
}

bool append_log(uint16_t op, uint16_t tag, const void* payload, uint32_t length) {
    FgCaptureSlot& slot = s_c.slots[s_c.current];
    const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
    const uint64_t need = slot.log_used + sizeof(FgLogHeader) + padded;
    if (need > UINT32_MAX) return false;  // entry offsets are 32-bit
    if (!grow(&slot.log, &slot.log_capacity, need, kFirstLogBytes)) return false;
    if (!grow(&slot.offsets, &slot.entry_capacity, uint64_t(slot.entry_count) + 1, kFirstEntries)) return false;
    const FgLogHeader header{uint32_t(op) | uint32_t(tag) << 16, length};
    uint8_t* at = slot.log + slot.log_used;
    std::memcpy(at, &header, sizeof header);
    std::memcpy(at + sizeof header, payload, length);
    std::memset(at + sizeof header + length, 0, size_t(padded - length));
    slot.offsets[slot.entry_count++] = uint32_t(slot.log_used);
    slot.log_used = need;
    return true;
}

bool logged(uint16_t op) {
    switch (op) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
    case 9: case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17:
    case 20: case 21: case 23: case 24: case 25: case 26: case 27: case 28:
    case 33: case 39: case 41: case 44:
        return true;
    default:
        return false;
    }
}

bool is_triangle(uint16_t op) { return (op >= 9 && op <= 12) || op == 28; }

// The payload bytes a record needs before its fields are read.
uint32_t fields_length(uint16_t op) {
    switch (op) {
    case 5: return 28;
    case 9: return 28;
    case 10: return 36;
    case 11: return 60;
    case 12: return 76;
    case 28: return 3 * 8 * 8 + 4 * 4;
    case 39: return 16;
    default: return 0;
    }
}

uint32_t packed_uv(const void* p, int u, int v) { return (word(p, u) & 0xFFFF) | word(p, v) << 16; }

// The appearance key and screen positions of a triangle command.
uint32_t triangle_shape(uint16_t op, const void* p, float* x, float* y) {
    static const int kPos[4][3] = {{0, 2, 4}, {0, 3, 6}, {0, 4, 8}, {0, 5, 10}};
    uint32_t k[8];
    int n = 0;
    if (op == 28) {
        double v[3][8];
        std::memcpy(v, p, sizeof v);
        const uint8_t* tail = static_cast<const uint8_t*>(p) + sizeof v;
        for (int i = 0; i < 3; ++i) {
            x[i] = float(v[i][0]);
            y[i] = float(v[i][1]);
            k[n++] = (uint32_t(int32_t(std::floor(16.0 * v[i][3]))) & 0xFFFF) |
                     uint32_t(int32_t(std::floor(16.0 * v[i][4]))) << 16;
        }
        k[n++] = 28;
        for (int i = 0; i < 4; ++i) k[n++] = word(tail, i);
        return fg_hash(kFnvBasis, k, n);
    }
    for (int i = 0; i < 3; ++i) {
        x[i] = float(int32_t(word(p, kPos[op - 9][i])));
        y[i] = float(int32_t(word(p, kPos[op - 9][i] + 1)));
    }
    switch (op) {
    case 9: k[n++] = 9; k[n++] = word(p, 6); break;
    case 10: k[n++] = 10; break;
    case 11:
        k[n++] = packed_uv(p, 2, 3); k[n++] = packed_uv(p, 6, 7); k[n++] = packed_uv(p, 10, 11);
        k[n++] = 11;
        for (int i = 12; i <= 14; ++i) k[n++] = word(p, i);
        break;
    default:
        k[n++] = packed_uv(p, 2, 3); k[n++] = packed_uv(p, 7, 8); k[n++] = packed_uv(p, 12, 13);
        k[n++] = 12;
        for (int i = 15; i <= 18; ++i) k[n++] = word(p, i);
        break;
    }
    return fg_hash(kFnvBasis, k, n);
}

void note_triangle(uint16_t op, const void* p, int32_t log_index) {
    FgSourceRecord r{};
    r.log_index = log_index;
    r.appearance = triangle_shape(op, p, r.x, r.y);
    if (s_c.precise_on) {
        for (int i = 0; i < 3; ++i) {
            r.x[i] = s_c.precise[2 * i];
            r.y[i] = s_c.precise[2 * i + 1];
        }
    }
    bool match = s_c.source_on != 0;
    for (int i = 0; i < 3 && match; ++i)
        match = std::fabs(s_c.source.xy[2 * i] - r.x[i]) <= 1.5f && std::fabs(s_c.source.xy[2 * i + 1] - r.y[i]) <= 1.5f;
    if (match) {
        for (int i = 0; i < 3; ++i) r.key[i] = s_c.source.key[i];
        for (int i = 0; i < 9; ++i) r.source[i] = float(s_c.source.view[i]);
        for (int i = 0; i < 3; ++i) r.source[9 + i] = float(s_c.source.distance[i]);
    }
    if (s_c.depth_on)
        for (int i = 0; i < 3; ++i) r.z[i] = s_c.depth[i] >= 1.0f ? s_c.depth[i] : 0.0f;
    r.area[0] = g_glb.area_x1;
    r.area[1] = g_glb.area_y1;
    r.area[2] = g_glb.area_x2;
    r.area[3] = g_glb.area_y2;
    if (grow(&s_c.sources, &s_c.source_capacity, uint64_t(s_c.source_count) + 1, kFirstSources))
        s_c.sources[s_c.source_count++] = r;
}

// Steps 2 and 3 of closing a capture: 0 when the capture cannot be used.
bool build_prims(FgCaptureSlot& slot) {
    if (!grow(&slot.index_map, &slot.index_map_capacity, slot.entry_count, uint32_t(1))) return false;
    for (uint32_t i = 0; i < slot.entry_count; ++i) slot.index_map[i] = -1;
    fg_prims_reset(&slot.prims);
    const float ox = float(slot.display_x), oy = float(slot.display_y);
    for (uint32_t i = 0; i < s_c.source_count; ++i) {
        const FgSourceRecord& r = s_c.sources[i];
        if (r.area[2] < slot.display_x || r.area[0] >= slot.display_x + slot.display_w ||
            r.area[3] < slot.display_y || r.area[1] >= slot.display_y + slot.display_h)
            continue;
        const uint32_t rel[4] = {uint32_t(r.area[0] - slot.display_x), uint32_t(r.area[1] - slot.display_y),
                                 uint32_t(r.area[2] - slot.display_x), uint32_t(r.area[3] - slot.display_y)};
        FgPrim prim{};
        prim.log_index = r.log_index;
        prim.key_hash = fg_hash(r.appearance, rel, 4);
        prim.area_hash = fg_hash(kFnvBasis, rel, 4);
        for (int k = 0; k < 4; ++k) prim.area[k] = float(int32_t(rel[k]));
        for (int v = 0; v < 3; ++v) {
            prim.key[v] = r.key[v];
            prim.x[v] = r.x[v] - ox;
            prim.y[v] = r.y[v] - oy;
            prim.z[v] = r.z[v];
        }
        std::memcpy(prim.source, r.source, sizeof prim.source);
        if (!fg_prims_add(&slot.prims, &prim)) return false;
        if (r.log_index >= 0 && uint32_t(r.log_index) < slot.entry_count)
            slot.index_map[r.log_index] = int32_t(slot.prims.count - 1);
    }
    return true;
}

// Notes a presented rectangle; its index in the display buffers.
int note_display(int32_t x, int32_t y, int32_t w, int32_t h) {
    FgDisplayBuffers& d = s_c.displays;
    for (int i = 0; i < d.count; ++i)
        if (d.rect[i][0] == x && d.rect[i][1] == y && d.rect[i][2] == w && d.rect[i][3] == h) return i;
    for (int i = 0; i < d.count; ++i) {
        if (d.rect[i][0] == x && d.rect[i][1] == y) {
            d.rect[i][2] = w;
            d.rect[i][3] = h;
            return i;
        }
    }
    if (d.count == 4) {
        std::memmove(d.rect[0], d.rect[1], sizeof d.rect[0] * 3);
        d.count = 3;
        s_c.display = -1;  // the indices moved: the capture in progress loses its buffer
    }
    const int i = d.count++;
    d.rect[i][0] = x;
    d.rect[i][1] = y;
    d.rect[i][2] = w;
    d.rect[i][3] = h;
    return i;
}

// Drawing starts in display buffer `i`: when a held real frame's newer capture shows that buffer,
// the picture its generated frames start from is going.
void note_drawing_into(int i) {
    FgSchedule& plan = *fg_schedule();
    const FgCaptureSlot* newer = plan.pending ? fg_capture_slot(plan.newer) : nullptr;
    if (newer != nullptr && newer->display_x == s_c.displays.rect[i][0] && newer->display_y == s_c.displays.rect[i][1])
        plan.drawn_over = 1;
}

}  // namespace

uint32_t fg_hash(uint32_t start, const uint32_t* words, int count) {
    uint32_t h = start;
    for (int i = 0; i < count; ++i)
        for (int b = 0; b < 4; ++b) h = (h ^ ((words[i] >> (8 * b)) & 0xFF)) * 16777619u;
    return h;
}

void fg_prims_reset(FgPrimList* list) { list->count = 0; }

void fg_prims_free(FgPrimList* list) {
    std::free(list->items);
    *list = FgPrimList{};
}

int fg_prims_add(FgPrimList* list, const FgPrim* item) {
    if (!grow(&list->items, &list->capacity, uint64_t(list->count) + 1, uint32_t(1024))) return 0;
    list->items[list->count++] = *item;
    return 1;
}

void fg_capture_reset(void) {
    for (FgCaptureSlot& slot : s_c.slots) slot.valid = 0;
    s_c.newest = s_c.older = -1;
    s_c.display = -1;
    s_c.tainted = 0;
    s_c.handed_over = 0;
    s_c.first_present = 1;
    s_c.displays = FgDisplayBuffers{};
    s_source_triangles.store(0, std::memory_order_relaxed);
    restart_slot(s_c.current);
}

void fg_capture_free(void) {
    for (FgCaptureSlot& slot : s_c.slots) {
        std::free(slot.log);
        std::free(slot.offsets);
        std::free(slot.index_map);
        fg_prims_free(&slot.prims);
        slot = FgCaptureSlot{};
    }
    std::free(s_c.sources);
    s_c.sources = nullptr;
    s_c.source_capacity = 0;
    fg_capture_reset();
}

void fg_capture_record(uint16_t op, uint16_t tag, const void* payload, uint32_t length) {
    if ((op == kOpPresentVram || op == kOpPresentWide) && length >= sizeof(PresentRecordHeader)) {
        PresentRecordHeader h;
        std::memcpy(&h, payload, sizeof h);
        const int32_t* a = h.args;
        if (op == kOpPresentVram) {
            fg_capture_present(a[0], a[1], a[2], a[3], 0, a[4], a[5]);
        } else {
            const int32_t w = gl_wide_state().width - 2 * gl_wide_state().margin;
            fg_capture_present(a[0], a[1], w < 1 ? 320 : w, a[2], 1, a[3], 0);
        }
        return;
    }
    if (op == kOpFrameGenSource) {
        if (length >= sizeof(FgSourcePayload)) {
            std::memcpy(&s_c.source, payload, sizeof s_c.source);
            s_c.source_on = 1;
        }
        s_source_triangles.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (!logged(op)) return;
    int found = -1;
    if (op == kOpFillRect && length >= 8) found = display_at(int32_t(word(payload, 0)), int32_t(word(payload, 1)));
    else if ((op >= 9 && op <= 17) || op == 28) found = display_at(g_glb.area_x1, g_glb.area_y1);
    if (found >= 0 && found != s_c.display) {
        if (s_c.display < 0) restart_slot(s_c.current);
        else fg_rotate();
        s_c.display = found;
        note_drawing_into(found);
    }
    FgCaptureSlot& slot = s_c.slots[s_c.current];
    const int32_t index = int32_t(slot.entry_count);
    if (!append_log(op, tag, payload, length) || length < fields_length(op)) {
        clear_pending();  // a pending value must not reach a later triangle
        return;
    }
    if (op == kOpSetDepthTriangle) {
        s_c.depth_on = word(payload, 0) != 0;
        for (int i = 0; i < 3; ++i) s_c.depth[i] = fword(payload, 1 + i);
    } else if (op == kOpSetPreciseTriangle) {
        s_c.precise_on = word(payload, 0) != 0;
        for (int i = 0; i < 6; ++i) s_c.precise[i] = float(int32_t(word(payload, 1 + i))) * (1.0f / 65536.0f);
    } else if (is_triangle(op)) {
        note_triangle(op, payload, index);
        clear_pending();
    }
}

void fg_rotate(void) {
    const int c = s_c.current;
    FgCaptureSlot& slot = s_c.slots[c];
    slot.valid = 1;
    if (s_c.display >= 0) {
        const int32_t* r = s_c.displays.rect[s_c.display];
        slot.display_x = r[0];
        slot.display_y = r[1];
        slot.display_w = r[2];
        slot.display_h = r[3];
    }
    slot.wide_width = gl_wide_state().width;
    slot.wide_margin = gl_wide_state().margin;
    slot.scale = glb_scale();
    if (!build_prims(slot)) slot.valid = 0;
    if (s_c.tainted) {
        slot.valid = 0;
        s_c.tainted = 0;
    }
    s_c.older = s_c.newest;
    s_c.newest = c;
    // The captures a held real frame's generated frames are made from stay untouched while it waits.
    FgSchedule& plan = *fg_schedule();
    auto in_use = [&plan](int i) {
        return i == s_c.newest || i == s_c.older || (plan.pending && (i == plan.older || i == plan.newer));
    };
    int next = 0;
    while (next < kSlots && in_use(next)) ++next;
    if (next == kSlots) {
        fg_flushed_note();
        fg_present_real();
        plan.pending = 0;
        next = 0;
        while (next == s_c.newest || next == s_c.older) ++next;
    }
    restart_slot(next);
}

int fg_capture_present(int32_t x, int32_t y, int32_t w, int32_t h, int wide, int32_t flag0, int32_t flag1) {
    if (s_c.handed_over) {
        for (int i = 0; i < kSlots; ++i)
            if (i != s_c.current) s_c.slots[i].valid = 0;
        s_c.tainted = 1;
        s_c.handed_over = 0;
        s_c.first_present = 1;
    }
    if (s_c.first_present) {
        fg_schedule_first_present();
        s_c.first_present = 0;
    }
    note_display(x, y, w, h);
    s_c.paired = 0;
    // A duplicate present shows the held frame's buffer again: the capture in progress goes on.
    if (fg_present_is_duplicate(x, y)) return 0;
    if (s_c.display >= 0 && s_c.displays.rect[s_c.display][0] == x && s_c.displays.rect[s_c.display][1] == y) {
        fg_rotate();
        s_c.display = -1;
    } else if (s_c.display < 0) {
        restart_slot(s_c.current);  // nothing drawn so far reached a shown buffer: drop it
    }
    if (s_c.newest < 0) return 0;
    FgCaptureSlot& newest = s_c.slots[s_c.newest];
    if (newest.valid && (newest.display_x != x || newest.display_y != y)) return 0;
    newest.wide = wide ? 1 : 0;
    newest.present_flags[0] = flag0;
    newest.present_flags[1] = wide ? 0 : flag1;
    s_c.paired = 1;
    return 1;
}

int fg_capture_paired(void) { return s_c.paired; }

void fg_capture_handover(void) {
    fg_flushed_note();
    fg_present_real();
    fg_schedule()->pending = 0;
    s_c.handed_over = 1;
}

const FgCaptureSlot* fg_capture_slot(int index) { return index >= 0 && index < kSlots ? &s_c.slots[index] : nullptr; }
int fg_capture_current(void) { return s_c.current; }
int fg_capture_newest(void) { return s_c.newest; }
int fg_capture_older(void) { return s_c.older; }

uint64_t fg_capture_source_triangles(void) { return s_source_triangles.load(std::memory_order_relaxed); }
