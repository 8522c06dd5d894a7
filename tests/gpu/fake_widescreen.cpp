// Scripted widescreen layer for GPU tests: answers come from fields the test sets.
#include "fake_widescreen.h"

#include "fake_backend.h"
#include "gpu/gpu_host_hooks.h"
#include "runtime/clock/host_frame.h"

namespace {

FakeWs ws;

int f_mode() { return ws.mode; }
int f_clear_reveal() { return ws.clear_reveal; }
int f_present_43() { return ws.present_43; }
int f_arena(uint32_t* base, uint32_t* size) {
    *base = 0x100000;
    *size = ws.arena_size;
    return ws.arena;
}
int f_view_anchor() { return ws.view_anchor; }
void f_view_sample(int32_t* a, int32_t* b, uint64_t* frame) {
    *a = ws.sample_a;
    *b = ws.sample_b;
    *frame = ws.sample_frame;
}
int f_left_hud(uint32_t* low, uint32_t* high) {
    *low = ws.hud_low;
    *high = ws.hud_high;
    return ws.hud_high != 0;
}
int f_buffers(const int32_t** xs) {
    *xs = ws.buffers.data();
    return static_cast<int>(ws.buffers.size());
}
uint32_t f_generation() { return ws.generation; }
void f_ratio(int32_t* p, int32_t* q) {
    *p = ws.ratio_p;
    *q = ws.ratio_q;
}
int f_thirds() { return ws.thirds; }
uint32_t f_host_packet(void*, int) { return ws.host_packet; }
int f_tagged_world() { return ws.tagged_world; }
int f_prim_tagged() { return ws.prim_tagged; }
int f_view_enabled() { return ws.view_enabled; }
void f_view_packet(int32_t* r, int) {
    for (int i = 0; i < 3; i++) r[i] = ws.view[i];
}
int f_explicit(int32_t*, void*) { return ws.explicit_anchor; }
int f_lookup(int list, uint32_t, int, uint32_t, void*, void*) {
    return list == WS_TAGS_SCREEN_MASK ? ws.screen_mask_hit : ws.reveal_clear_hit;
}
void f_auto_part(int32_t*, int32_t*, int) { ws.calls.push_back("auto_ui_transform_part"); }
void f_auto_quad(int32_t*, int32_t*) { ws.calls.push_back("auto_ui_transform_quad"); }
int f_auto_rect(int32_t* x, int32_t*, int32_t*, int32_t*) {
    ws.calls.push_back("auto_ui_transform_rect");
    *x += ws.auto_rect_dx;
    return ws.auto_rect_dx != 0;
}
void f_shift_vertices(int32_t* x, int count) {
    ws.calls.push_back("nw_hud_shift_vertices");
    for (int i = 0; i < count; i++) x[i] += ws.hud_shift;
}
int32_t f_shift(int32_t, int32_t) { return ws.hud_shift; }
void f_screen_quad(int32_t*) { ws.calls.push_back("screen_transform_quad"); }
void f_backdrop(int32_t*, int32_t*) { ws.calls.push_back("nw_backdrop_stretch_quad"); }
int f_radial(int32_t*, int32_t*) {
    ws.calls.push_back("nw_radial_mask_transform");
    return ws.radial;
}
int f_reveal(int) { return ws.reveal_edges; }
int f_tagged_anchor(const int32_t*, int32_t* a) {
    *a = ws.anchor_x;
    return ws.tagged_anchor;
}
const WsScreenTag* f_screen_tag() { return ws.screen_tag ? &ws.tag : nullptr; }
int32_t f_fixed(int32_t*, int32_t*, int32_t, int32_t* h) {
    if (ws.fixed_height >= 0) *h = ws.fixed_height;
    return ws.fixed_width;
}
void f_expand(int32_t*, int32_t, int32_t*, int32_t) { ws.calls.push_back("expand_fullscreen_rect"); }
int f_projective() { return ws.projective; }
int32_t f_margin() { return ws.margin; }
int32_t f_offset() { return ws.nw_offset; }
int f_viewport_configured() { return ws.viewport_configured; }
int f_gate() { return 1; }
void f_split(int32_t* a, int32_t* b) {
    *a = ws.split_a;
    *b = ws.split_b;
}
int f_prepass(uint32_t) { return ws.prepass_flag; }
int f_in_backdrop() { return ws.in_backdrop; }
int f_auto_item() { return ws.auto_ui_item; }
void f_bdx_rect(int32_t a, int32_t b, int32_t c, int32_t d) { ws.bdx_rects.push_back({a, b, c, d}); }
void f_bdx_evaluate() { ws.bdx_evaluations++; }
void f_reset_frame_state(uint64_t marker) {
    ws.calls.push_back("reset_frame_state");
    ws.reset_marker = marker;
}
int f_layout(int32_t* x, int32_t* w, int32_t*, int32_t*) {
    *x = ws.viewport_x;
    *w = ws.viewport_w;
    return ws.local_viewport;
}
void f_sync() { ws.calls.push_back("nw_sync_target"); }

}  // namespace

FakeWs& fake_ws() { return ws; }

void fake_ws_install() {
    ws = FakeWs{};
    gpu_ws_services_install(nullptr);
    static GpuWsServices table;
    table = *gpu_ws();
    table.mode = f_mode;
    table.clear_reveal = f_clear_reveal;
    table.present_native_43 = f_present_43;
    table.bg2d_host_arena = f_arena;
    table.view_anchor_configured = f_view_anchor;
    table.view_sample = f_view_sample;
    table.left_hud_range = f_left_hud;
    table.nw_target_buffers = f_buffers;
    table.bg_layer_generation = f_generation;
    table.ratio = f_ratio;
    table.ui_thirds_fallback = f_thirds;
    table.bg2d_host_packet = f_host_packet;
    table.tagged_world_primitive = f_tagged_world;
    table.prim_is_tagged = f_prim_tagged;
    table.view_enabled = f_view_enabled;
    table.view_packet = f_view_packet;
    table.explicit_hud_anchor_ex = f_explicit;
    table.hud_anchor_lookup_result_ex = f_lookup;
    table.auto_ui_transform_part = f_auto_part;
    table.auto_ui_transform_quad = f_auto_quad;
    table.auto_ui_transform_rect = f_auto_rect;
    table.nw_hud_shift_vertices = f_shift_vertices;
    table.nw_hud_shift = f_shift;
    table.screen_transform_quad = f_screen_quad;
    table.nw_backdrop_stretch_quad = f_backdrop;
    table.nw_radial_mask_transform = f_radial;
    table.nw_reveal_edges = f_reveal;
    table.tagged_anchor = f_tagged_anchor;
    table.screen_tag = f_screen_tag;
    table.sprt_fixed_transform = f_fixed;
    table.expand_fullscreen_rect = f_expand;
    table.native_wide_projective_draw = f_projective;
    table.draw_area_wide_x_margin = f_margin;
    table.nw_configured_offset = f_offset;
    table.local_viewport_layout = f_layout;
    table.nw_sync_target = f_sync;
    table.local_viewport_configured = f_viewport_configured;
    table.local_viewport_gate = f_gate;
    table.vertical_split_counts = f_split;
    table.ui_prepass_flag = f_prepass;
    table.prim_in_backdrop = f_in_backdrop;
    table.auto_ui_item = f_auto_item;
    table.bdx_rect = f_bdx_rect;
    table.bdx_evaluate = f_bdx_evaluate;
    table.reset_frame_state = f_reset_frame_state;
    gpu_ws_services_install(&table);
}

void fake_ws_start(uint64_t* frame) {
    gpu_test_reset();
    fake_ws_install();
    GpuHostHooks hooks = {};
    psx_host_frame_counter_register(frame);
    gpu_set_host_hooks(&hooks);
}
