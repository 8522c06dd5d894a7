// The table through which GP0 execution reaches every widescreen service, the backdrop tracker's
// record, and the geometry helpers the transforms share.
#include "gpu/widescreen/ws_services.h"

#include <algorithm>

#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen/ws_anchor_table.h"
#include "gpu/widescreen/ws_packet.h"
#include "gpu/widescreen/ws_tags.h"

extern "C" {
WsBdx ws_bdx;
}

// The GPU's reset: the backdrop tracker and the background stretch and reveal-edge flags; tags
// age out by frame.
extern "C" void gpu_ws_reset_frame_state(uint64_t) {
    ws_bdx = WsBdx{};
    ws_tags_gpu_reset();
}

// Anchor-tag lists GP0 dispatch consults for the current packet at address with word count n.
extern "C" int ws_tag_list_lookup(int list, uint32_t address, int n, uint32_t frame, void* side, void* projected) {
    const WsAnchorTag* table = list == WS_TAGS_SCREEN_MASK ? ws_screen_mask_tags : ws_reveal_clear_tags;
    return ws_hud_anchor_lookup_result_ex(table, psx_gpu_packet_key(address), uint32_t(n), frame,
                                          static_cast<int32_t*>(side), static_cast<int32_t*>(projected));
}

extern "C" uint32_t ws_small_tag_list_lookup(int list, uint32_t address, uint32_t n, uint32_t frame) {
    if (address == 0xFFFFFFFFu || (address & 3)) return 0;
    if (list != WS_TAGS_REPEAT_RECT && list != WS_TAGS_FEEDBACK_RECT) return 0;
    const WsSmallTag* table = list == WS_TAGS_REPEAT_RECT ? ws_repeat_rect_tags : ws_feedback_rect_tags;
    return ws_repeat_rect_tag_lookup(table, psx_gpu_packet_key(address), n, frame);
}

// Leftmost and rightmost x of a polygon's vertices; any other packet gives its first vertex's x twice.
extern "C" void prim_sx_extent(uint32_t opcode, int32_t* leftmost, int32_t* rightmost) {
    const uint32_t* w = g_gpu.gp0_cmd_buf;
    int32_t xs[4], y;
    int count = 1;
    if (opcode >= 0x20 && opcode <= 0x3F) {
        int stride = 1 + ((opcode >> 2) & 1) + ((opcode >> 4) & 1);
        count = (opcode & 0x08) ? 4 : 3;
        for (int i = 0; i < count; i++) parse_vertex(w[1 + stride * i], &xs[i], &y);
    } else {
        parse_vertex(w[1], &xs[0], &y);
    }
    *leftmost = *std::min_element(xs, xs + count);
    *rightmost = *std::max_element(xs, xs + count);
}

extern "C" int ws_axis_aligned_quad(const int32_t* x, const int32_t* y) {
    // Two distinct x values and two distinct y values, each vertex on one corner.
    int32_t x_lo = *std::min_element(x, x + 4), x_hi = *std::max_element(x, x + 4);
    int32_t y_lo = *std::min_element(y, y + 4), y_hi = *std::max_element(y, y + 4);
    int corners = 0;
    for (int i = 0; i < 4; i++) {
        if ((x[i] != x_lo && x[i] != x_hi) || (y[i] != y_lo && y[i] != y_hi)) return 0;
        corners |= 1 << ((x[i] == x_hi) * 2 + (y[i] == y_hi));
    }
    return corners == 15;
}

static const GpuWsServices ws_default_services = {
    gpu_ws_mode,
    gpu_ws_clear_reveal,
    gpu_ws_present_native_43,
    gpu_ws_bg2d_host_arena,
    gpu_ws_view_anchor_configured,
    gpu_ws_view_sample,
    gpu_ws_left_hud_range,
    gpu_ws_nw_target_buffers,
    gpu_ws_bg_layer_generation,
    gpu_ws_ratio,
    gpu_ws_ui_thirds_fallback,
    gpu_ws_local_viewport_configured,
    gpu_ws_local_viewport_gate,
    gpu_ws_vertical_split_counts,
    gpu_ws_ui_prepass_flag,
    gpu_ws_reset_frame_state,
    ws_bg2d_host_packet,
    ws_tagged_world_primitive,
    psx_ws_prim_is_tagged,
    psx_ws_prim_in_backdrop,
    ws_auto_ui_item,
    prim_sx_extent,
    ws_bdx_rect,
    ws_bdx_evaluate,
    ws_view_enabled,
    ws_view_packet,
    ws_explicit_hud_anchor_ex,
    ws_tag_list_lookup,
    ws_auto_ui_transform_part,
    ws_auto_ui_transform_quad,
    ws_auto_ui_transform_rect,
    ws_nw_hud_shift_vertices,
    ws_nw_hud_shift,
    ws_axis_aligned_quad,
    ws_screen_transform_quad,
    ws_nw_backdrop_stretch_quad,
    ws_nw_radial_mask_transform,
    ws_nw_reveal_edges,
    ws_tagged_anchor,
    ws_screen_tag,
    ws_sprt_fixed_transform,
    ws_expand_fullscreen_rect,
    native_wide_projective_draw,
    draw_area_wide_x_margin,
    ws_nw_configured_offset,
    ws_disp_w,
    ws_local_viewport_layout,
    ws_nw_sync_target,
    ws_small_tag_list_lookup,
    ws_feedback_rect_spans,
};

static const GpuWsServices* ws_services = &ws_default_services;

extern "C" const GpuWsServices* gpu_ws(void) { return ws_services; }
extern "C" void gpu_ws_services_install(const GpuWsServices* services) {
    ws_services = services ? services : &ws_default_services;
}
