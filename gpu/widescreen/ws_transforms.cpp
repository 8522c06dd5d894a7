// Widescreen primitive transforms of GP0 dispatch: squeeze HUD elements towards their anchors in
// expanded view, shift them outward and stretch backdrops in native-wide mode, fit tagged masks.
#include "gpu/widescreen/ws_transforms.h"

#include <algorithm>
#include <cmath>

#include "gpu/display.h"
#include "gpu/gp0/gp0_execute.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_packet.h"
#include "gpu/widescreen/ws_prepass.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/ws_tags.h"

namespace {

uint64_t auto_ui_count = 0;

int32_t num() { return ws_config().ratio_num; }
int32_t den() { return ws_config().ratio_den; }
bool squeezing() { return num() != den() && !gpu_ws_present_native_43(); }
bool native_wide() { return ws_config().mode == 2 && !gpu_ws_present_native_43(); }
bool has_packet() { return ws_packet_address() != 0xFFFFFFFFu; }

int32_t squeeze(int32_t v, int32_t a) { return a + int32_t(ws_div_round(int64_t(den()) * (v - a), num())); }
int32_t squeezed_width(int32_t w) { return std::max(1, (den() * w + num() / 2) / num()); }

int32_t display_height() {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.height ? int32_t(info.height) : 240;
}

bool explicit_anchor(int32_t* side, int32_t* projected) {
    int32_t s = 0, p = 0;
    if (!ws_explicit_hud_anchor_ex(&s, &p)) return false;
    if (side) *side = s;
    if (projected) *projected = p;
    return true;
}

// A current ws_tags slot of key; guarded slots count only when accept_guarded and the packet matches.
const WsTagRecord* find_tag(uint32_t key, bool accept_guarded, bool need_guard) {
    const uint32_t now = ws_frame(), home = (key >> 2) % WS_ANCHOR_SLOTS, n = ws_packet_word_count();
    for (uint32_t p = 0; p < WS_PROBES; p++) {
        const WsTagRecord& t = ws_tags[(home + p) % WS_ANCHOR_SLOTS];
        if (t.key != key || !ws_frame_current(now, t.frame)) continue;
        if (!t.guarded && !need_guard) return &t;
        if (t.guarded && accept_guarded && t.words == n && t.guard == ws_packet_guard(n)) return &t;
    }
    return nullptr;
}

const WsTagRecord* screen_tag_record() {
    if (ws_config().mode != 1 || !squeezing() || !has_packet()) return nullptr;
    return find_tag(psx_gpu_packet_key(ws_packet_address() - 4), true, true);
}

// Applies an explicit expanded-mode anchor to n x values: squeeze, or the projected shift.
bool projection_anchor_apply(int32_t* x, int n) {
    int32_t anchor = 0, projected = 0;
    if (!ws_projection_hud_anchor_ex(&anchor, &projected)) return false;
    const int32_t shift = projected ? ws_projected_hud_shift(anchor) : 0;
    for (int i = 0; i < n; i++) x[i] = projected ? x[i] + shift : squeeze(x[i], anchor);
    return true;
}

bool native_explicit_or_tagged() {
    return (native_wide() && explicit_anchor(nullptr, nullptr)) || psx_ws_prim_is_tagged();
}

void auto_ui_vertices(const WsPrepassItem& it, int32_t* x, int32_t* y, int n) {
    const double s = ws_auto_ui_size();
    const int32_t delta = ws_shared_ui_delta();
    for (int i = 0; i < n; i++) {
        const int32_t d = x[i] - it.cx;
        const int32_t dd = s >= 1.0 ? int32_t(ws_div_round(int64_t(den()) * d, num()))
                                    : int32_t(std::trunc(s * d * den() / num()));
        x[i] = it.cx + dd + delta;
        if (s < 1.0) y[i] = it.cy + int32_t(std::trunc(s * (y[i] - it.cy)));
    }
    auto_ui_count++;
}

// The HUD shift by role, explicit anchor or thirds heuristic of the span [x, x + w].
int32_t hud_shift(int32_t x, int32_t w) {
    const WsConfig& c = ws_config();
    const int32_t offset = ws_nw_configured_offset();
    const uint32_t address = ws_packet_address();
    if (has_packet()) {
        const uint32_t key = psx_gpu_packet_key(address - 4), now = ws_frame(), home = (key >> 2) % WS_ANCHOR_SLOTS;
        for (uint32_t p = 0; key != 0 && p < WS_ROLE_PROBES; p++) {
            const WsRoleRecord& r = ws_primitive_roles[(home + p) % WS_ANCHOR_SLOTS];
            if (r.key == key && ws_frame_current(now, r.frame) && r.hud_side != 0) return offset * r.hud_side;
        }
    }
    int32_t side = 0;
    if (explicit_anchor(&side, nullptr)) return side < 0 ? -offset : side > 0 ? offset : 0;
    uint32_t lo = 0, hi = 0;
    const bool in_range = has_packet() && gpu_ws_left_hud_range(&lo, &hi) && address >= lo && address < hi;
    if (!in_range && !c.nw_hud_corners) return 0;
    if (c.sprite_anchor_addr != 0 && !c.nw_hud_rect_tagging && psx_ws_prim_is_tagged()) return 0;
    const int64_t t = 3 * (int64_t(w) + 2 * (int64_t(x) - ws_disp_x())), dw = ws_disp_w();
    if (t > 4 * dw) return offset;
    if (t < 2 * dw) return -offset;
    return 0;
}

}  // namespace

uint64_t ws_auto_ui_transform_count(void) { return auto_ui_count; }
void ws_transforms_reset(void) { auto_ui_count = 0; }

extern "C" {

int ws_tagged_anchor(const int32_t*, int32_t* anchor_x) {
    if (!squeezing() || !has_packet() || explicit_anchor(nullptr, nullptr)) return 0;
    const uint32_t address = ws_packet_address();
    const WsTagRecord* t = find_tag(psx_gpu_packet_key(address - 4), ws_config().mode == 1, false);
    if (!t) t = find_tag(psx_gpu_packet_key(address), false, false);
    if (!t) return 0;
    *anchor_x = t->anchor_x;
    return 1;
}

const WsScreenTag* ws_screen_tag(void) {
    static WsScreenTag record;
    const WsTagRecord* t = screen_tag_record();
    if (!t) return nullptr;
    record = WsScreenTag{t->anchor_x, t->value_c, {t->value_d, t->span_lo, t->span_hi}};
    return &record;
}

void ws_screen_transform_quad(int32_t* x) {
    const WsTagRecord* t = screen_tag_record();
    if (!t) return;
    for (int i = 0; i < 4; i++) {
        if (t->span_lo < t->span_hi) {
            const int64_t lo = squeeze(t->span_lo, t->dst_lo), hi = squeeze(t->span_hi, t->dst_hi);
            x[i] = int32_t(lo + ws_div_round((int64_t(x[i]) - t->span_lo) * (hi - lo), t->span_hi - t->span_lo));
        } else {
            x[i] = squeeze(x[i], t->anchor_x);
        }
    }
}

int32_t ws_sprt_fixed_transform(int32_t* x, int32_t* y, int32_t size, int32_t* height) {
    if (!squeezing()) return 0;
    int32_t anchor = 0;
    if (ws_tagged_anchor(nullptr, &anchor)) {
        *x = squeeze(*x, anchor);
        return squeezed_width(size);
    }
    int32_t w = size;
    if (ws_auto_ui_transform_rect(x, y, &w, height)) return w;
    if (!ws_config().hud_sprt_squash) return 0;
    const int32_t b = ws_disp_x(), width = ws_disp_w();
    const int64_t t = 3 * (int64_t(size) + 2 * (int64_t(*x) - b));
    anchor = t > 4 * width ? b + width : t >= 2 * width ? b + width / 2 : b;
    *x = squeeze(*x, anchor);
    return squeezed_width(size);
}

int ws_projection_hud_anchor_ex(int32_t* anchor_x, int32_t* projected) {
    if (!squeezing()) return 0;
    int32_t side = 0, p = 0;
    if (!explicit_anchor(&side, &p)) return 0;
    const int32_t b = ws_disp_x(), w = ws_disp_w();
    *anchor_x = b + (side < 0 ? 0 : side == 0 ? w / 2 : w);
    *projected = p;
    return 1;
}

int32_t ws_projected_hud_shift(int32_t a) {
    const int32_t c = ws_disp_x() + ws_disp_w() / 2;
    auto s = [](int32_t v) { return int32_t(ws_div_round(int64_t(den()) * v, num())); };
    return (a - s(a)) - (c - s(c));
}

double ws_auto_ui_size(void) {
    const WsConfig& c = ws_config();
    if (!c.auto_ui_proportional || c.mode == 2 || num() <= 0) return 1.0;
    const double r = den() * (4.0 / 3.0) / num();
    return r < 1.0 ? std::sqrt(r) : 1.0;
}

int32_t ws_ui_x(int32_t v, int32_t cx) {
    const double s = ws_auto_ui_size();
    if (s < 1.0) return cx + int32_t(std::trunc(s * (v - cx) * den() / num()));
    return squeeze(v, cx);
}

int32_t ws_shared_ui_delta(void) {
    const int pass = gp0_ui_prepass_pass();
    if (pass < 0) return 0;
    const int32_t w = ws_disp_w(), k = pass == 0 ? 1 : 3;
    return (k * w) / 4 - w / 2;
}

void ws_auto_ui_transform_part(int32_t* x, int32_t* y, int count) {
    if (projection_anchor_apply(x, count) || native_explicit_or_tagged()) return;
    if (const WsPrepassItem* it = ws_auto_ui_record()) auto_ui_vertices(*it, x, y, count);
}

void ws_auto_ui_transform_quad(int32_t* x, int32_t* y) {
    if (projection_anchor_apply(x, 4) || native_explicit_or_tagged()) return;
    if (!ws_axis_aligned_quad(x, y)) {
        ws_auto_ui_transform_part(x, y, 4);
        return;
    }
    const int32_t x0 = *std::min_element(x, x + 4), x1 = *std::max_element(x, x + 4);
    const int32_t y0 = *std::min_element(y, y + 4), y1 = *std::max_element(y, y + 4);
    const int32_t b = ws_disp_x(), w = ws_disp_w(), h = display_height();
    if ((x0 <= b && x1 >= b + w && y0 <= 0 && y1 >= h) || (x1 - x0 > w / 2 && y1 - y0 > h / 4)) return;
    if (const WsPrepassItem* it = ws_auto_ui_record()) auto_ui_vertices(*it, x, y, 4);
}

int ws_auto_ui_transform_rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    if (!x || !y || !w || !h || *w < 1) return 0;
    int32_t anchor = 0, projected = 0;
    if (ws_projection_hud_anchor_ex(&anchor, &projected)) {
        if (projected) {
            *x += ws_projected_hud_shift(anchor);
        } else {
            *x = squeeze(*x, anchor);
            *w = squeezed_width(*w);
        }
        return 1;
    }
    if (native_explicit_or_tagged()) return 0;
    const int32_t dx = ws_disp_x(), dw = ws_disp_w(), hh = display_height();
    if (*x <= dx && *x + *w >= dx + dw && *y <= 0 && *y + *h >= hh) return 0;
    if (*w > dw / 2 && *h > hh / 4) return 0;
    const WsPrepassItem* it = ws_auto_ui_record();
    if (!it) return 0;
    const double s = ws_auto_ui_size();
    const int32_t delta = ws_shared_ui_delta();
    if (s >= 1.0) {
        *x = squeeze(*x, it->cx) + delta;
        *w = squeezed_width(*w);
    } else {
        const int32_t x0 = ws_ui_x(*x, it->cx), x1 = ws_ui_x(*x + *w, it->cx);
        *x = x0 + delta;
        *w = std::max(1, x1 - x0);
        const int32_t top = it->cy + int32_t(std::trunc(s * (*y - it->cy)));
        *h = std::max(1, it->cy + int32_t(std::trunc(s * (*y + *h - it->cy))) - top);
        *y = top;
    }
    auto_ui_count++;
    return 1;
}

int32_t ws_nw_hud_shift(int32_t x, int32_t width) {
    if (!native_wide()) return 0;
    uint32_t base = 0, size = 0;
    if (gpu_ws_bg2d_host_arena(&base, &size) && ws_tagged_world_primitive()) return 0;
    if (ws_nw_configured_offset() < 1) return 0;
    return hud_shift(x, width);
}

void ws_nw_hud_shift_vertices(int32_t* x, int count) {
    if (count < 1) return;
    int32_t side = 0;
    if (native_wide() && explicit_anchor(&side, nullptr)) {
        const int32_t offset = ws_nw_configured_offset();
        if (side == 0 || offset < 1) return;
        for (int i = 0; i < count; i++) x[i] += side * offset;
        return;
    }
    if (ws_config().sprite_anchor_addr != 0) return;
    const int32_t lo = *std::min_element(x, x + count), hi = *std::max_element(x, x + count);
    const int32_t shift = ws_nw_hud_shift(lo, hi - lo);
    for (int i = 0; i < count; i++) x[i] += shift;
}

int ws_nw_radial_mask_transform(int32_t* x, int32_t* y) {
    if (!native_wide() || psx_ws_x_margin() < 1 || !has_packet()) return 0;
    const uint32_t key = psx_gpu_packet_key(ws_packet_address()), home = (key >> 2) % WS_ANCHOR_SLOTS;
    const uint32_t now = ws_frame(), n = ws_packet_word_count();
    for (uint32_t p = 0; p < WS_PROBES; p++) {
        const WsRadialTag& r = ws_radial_screen_mask_tags[(home + p) % WS_ANCHOR_SLOTS];
        if (!r.tag.used || r.tag.key != key) continue;
        if (r.tag.frame > now || now - r.tag.frame >= 3 || r.tag.words != n || r.tag.guard != ws_packet_guard(n))
            return 0;
        const double w = ws_disp_w(), h = display_height(), f = r.scale;
        if (w >= 1 && h >= 1 && std::isfinite(f) && f >= 1.0 && f <= 64.0) {
            for (int i = 0; i < 4; i++) {
                x[i] = int32_t(std::trunc(w / 2 + (x[i] - w / 2) * f));
                y[i] = int32_t(std::trunc(h / 2 + (y[i] - h / 2) * f));
            }
        }
        return 1;
    }
    return 0;
}

int ws_nw_reveal_edges(int word_count) {
    if (!ws_reveal_edge_flag() || !native_wide() || !has_packet()) return 0;
    int32_t side = 0;
    const int r = ws_hud_anchor_lookup_result_ex(ws_reveal_edge_tags, psx_gpu_packet_key(ws_packet_address()),
                                                 uint32_t(word_count), ws_frame(), &side, nullptr);
    if (r != 1 || explicit_anchor(nullptr, nullptr)) return 0;
    return side < 0 ? 1 : side == 0 ? 3 : 2;
}

void ws_nw_backdrop_stretch_quad(int32_t* x, int32_t* y) {
    const int32_t offset = ws_nw_configured_offset();
    if (!ws_config().nw_backdrop || !native_wide() || offset <= 0 || explicit_anchor(nullptr, nullptr)) return;
    const int32_t x0 = *std::min_element(x, x + 4), x1 = *std::max_element(x, x + 4);
    const int32_t y0 = *std::min_element(y, y + 4), y1 = *std::max_element(y, y + 4);
    const int32_t b = ws_disp_x(), w = ws_disp_w();
    if (x0 > b + 24 || x1 < b + w - 24 || y1 - y0 < 64) return;
    for (int i = 0; i < 4; i++) {
        const bool near_x = x[i] - x0 < 25 || x1 - x[i] < 25, near_y = y[i] - y0 < 25 || y1 - y[i] < 25;
        if (!near_x || !near_y) return;
    }
    const int32_t c = b + w / 2, w2 = w + 2 * offset;
    for (int i = 0; i < 4; i++) x[i] = c + int32_t(ws_div_round(int64_t(x[i] - c) * w2, w));
}

void ws_expand_fullscreen_rect(int32_t* x, int32_t y, int32_t* width, int32_t height) {
    if (!native_wide()) return;
    const int32_t b = ws_disp_x(), w = ws_disp_w(), offset = ws_nw_configured_offset();
    if (*x <= b && y < 1 && *x + *width >= b + w && y + height >= display_height()) {
        *x -= offset;
        *width += 2 * offset;
    }
}

int32_t draw_area_wide_x_margin(void) {
    if (!native_wide()) return 0;
    const int32_t left = g_gpu.draw_area_left, right = g_gpu.draw_area_right;
    const int32_t top = g_gpu.draw_area_top, bottom = g_gpu.draw_area_bottom;
    int32_t vx = 0, vw = 0;
    bool targets = ws_local_viewport_layout(&vx, &vw, nullptr, nullptr) && left < vx + vw && right >= vx &&
                   bottom >= top;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (!targets && !info.depth24 && !info.disabled && info.width && info.height) {
        const int32_t dx = int32_t(info.x), dy = int32_t(info.y);
        targets = left < dx + int32_t(info.width) && right >= dx && top < dy + int32_t(info.height) && bottom >= dy;
    }
    const uint32_t n = std::min<uint32_t>(g_gpu.display_x_history_count, 4);
    for (uint32_t i = 0; !targets && i < n; i++) targets = g_gpu.display_x_history[i] == left;
    return targets ? ws_nw_configured_offset() : 0;
}

void ws_view_packet(int32_t* record, int) {
    const uint32_t slot = ws_bg2d_host_packet(nullptr, 0);
    if (slot != 0) {
        uint32_t w[5] = {};
        ws_guest_words(slot + 4 + 12, 3, w);
        const uint32_t marker = ws_read_u32(slot + 4 + 24) & 0x7FFFFFFFu;
        record[0] = marker == 0x51364248u ? int32_t(int16_t(w[0] & 0xFFFF)) : int32_t(w[0]);
        record[1] = int32_t(w[1]);
        record[2] = int32_t(w[2]);
        return;
    }
    const WsViewWindow v = ws_view_window();
    record[0] = v.shift;
    record[1] = v.left_pad;
    record[2] = v.right_pad;
}

uint32_t ws_bg2d_host_packet(void*, int) {
    uint32_t base = 0, size = 0;
    if (!gpu_ws_bg2d_host_arena(&base, &size) || size == 0 || !has_packet()) return 0;
    const uint32_t a = ws_packet_address() & 0x1FFFFFFFu;
    base &= 0x1FFFFFFFu;
    if (a == 4 || a < base + 4 || (a - base - 4) % 32 != 0 || a - base - 4 > size - 32) return 0;
    const uint32_t marker = ws_read_u32(a + 24) & 0x7FFFFFFFu;
    if (marker != 0x51364247u && marker != 0x51364248u) return 0;
    return a - 4;
}

int ws_auto_ui_item(void) { return ws_auto_ui_record() ? 1 : 0; }

int gpu_ws_ui_prepass_flag(uint32_t) {
    const WsPrepassItem* it = ws_auto_ui_record();
    return it && it->shared ? 1 : 0;
}

int gpu_ws_ui_thirds_fallback(void) { return ws_config().hud_sprt_squash ? 1 : 0; }

int ws_feedback_rect_spans(int32_t x, int32_t w, int32_t src_x, int32_t start, int32_t width, int32_t margin,
                           WsFeedbackSpan* out) {
    int count = 0;
    // A display span may start at VRAM column 0; an empty rectangle or display crosses no edge.
    if (w <= 0 || width <= 0) return 0;
    if (x <= start && start < x + w) out[count++] = WsFeedbackSpan{start - margin, (src_x - x) + start - margin, margin};
    if (x < start + width && start + width <= x + w)
        out[count++] = WsFeedbackSpan{start + width, (src_x - x) + start + width, margin};
    return count;
}

}  // extern "C"
