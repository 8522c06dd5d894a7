// Render-pass checkpoint of the GPU drawing state and the projective scope.
#include "gpu/render_pass.h"

#include <cstring>

#include "gpu/backend.h"
#include "gpu/enhancements.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/gpu_state.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_linked_list.h"
#include "gpu/widescreen/ws_prepass.h"
#include "gpu/widescreen/ws_tags.h"
#include "gpu/widescreen/views/ws_view.h"
#include "runtime/clock/clock.h"

enum { PASS_CHECKPOINT_BYTES = 512 };

// The widescreen presentation state a pass may change.
struct PassPresentation {
    WsTagRecord tags[WS_ANCHOR_SLOTS];
    WsAnchorTag hud_anchor[WS_ANCHOR_SLOTS];
    WsAnchorTag background[WS_ANCHOR_SLOTS];
    WsAnchorTag reveal_clear[WS_ANCHOR_SLOTS];
    WsAnchorTag screen_mask[WS_ANCHOR_SLOTS];
    WsAnchorTag reveal_edge[WS_ANCHOR_SLOTS];
    WsRadialTag radial_screen_mask[WS_ANCHOR_SLOTS];
    WsSmallTag repeat_rect[WS_SMALL_SLOTS];
    WsSmallTag feedback_rect[WS_SMALL_SLOTS];
    WsRoleRecord roles[WS_ANCHOR_SLOTS];
    WsBdx bdx;
    uint32_t linked_list_rank;
};

static uint8_t s_checkpoint[PASS_CHECKPOINT_BYTES];
static uint32_t s_checkpoint_length = 0;
static uint32_t s_gpustat_reads = 0;
static int32_t s_doff_min = 0, s_doff_max = 0, s_doff_cnt = 0;
static uint8_t s_split_seen_left = 0, s_split_seen_right = 0;
static uint16_t s_split_noted_w = 0, s_split_noted_h = 0;
static PassPresentation s_pass_presentation;

static PgxpProjectiveScope s_scope;
static bool s_scope_open = false;

static void pass_presentation_save(void) {
    PassPresentation& p = s_pass_presentation;
    std::memcpy(p.tags, ws_tags, sizeof p.tags);
    std::memcpy(p.hud_anchor, ws_hud_anchor_tags, sizeof p.hud_anchor);
    std::memcpy(p.background, ws_background_tags, sizeof p.background);
    std::memcpy(p.reveal_clear, ws_reveal_clear_tags, sizeof p.reveal_clear);
    std::memcpy(p.screen_mask, ws_screen_mask_tags, sizeof p.screen_mask);
    std::memcpy(p.reveal_edge, ws_reveal_edge_tags, sizeof p.reveal_edge);
    std::memcpy(p.radial_screen_mask, ws_radial_screen_mask_tags, sizeof p.radial_screen_mask);
    std::memcpy(p.repeat_rect, ws_repeat_rect_tags, sizeof p.repeat_rect);
    std::memcpy(p.feedback_rect, ws_feedback_rect_tags, sizeof p.feedback_rect);
    std::memcpy(p.roles, ws_primitive_roles, sizeof p.roles);
    p.bdx = ws_bdx;
    p.linked_list_rank = gpu_ws_linked_list_rank();
    ws_prepass_checkpoint_save();
    ws_tags_checkpoint_save();
}

static void pass_presentation_restore_tables(void) {
    const PassPresentation& p = s_pass_presentation;
    std::memcpy(ws_tags, p.tags, sizeof p.tags);
    std::memcpy(ws_hud_anchor_tags, p.hud_anchor, sizeof p.hud_anchor);
    std::memcpy(ws_background_tags, p.background, sizeof p.background);
    std::memcpy(ws_reveal_clear_tags, p.reveal_clear, sizeof p.reveal_clear);
    std::memcpy(ws_screen_mask_tags, p.screen_mask, sizeof p.screen_mask);
    std::memcpy(ws_reveal_edge_tags, p.reveal_edge, sizeof p.reveal_edge);
    std::memcpy(ws_radial_screen_mask_tags, p.radial_screen_mask, sizeof p.radial_screen_mask);
    std::memcpy(ws_repeat_rect_tags, p.repeat_rect, sizeof p.repeat_rect);
    std::memcpy(ws_feedback_rect_tags, p.feedback_rect, sizeof p.feedback_rect);
    std::memcpy(ws_primitive_roles, p.roles, sizeof p.roles);
    gpu_ws_restore_linked_list_rank(p.linked_list_rank);
    ws_prepass_checkpoint_restore();
}

extern "C" int gpu_pass_checkpoint_save(void) {
    const uint32_t size = gpu_snapshot_bytes();
    if (size > PASS_CHECKPOINT_BYTES) return 0;
    PstWriter w{s_checkpoint, s_checkpoint + size, 0};
    if (!gpu_snap_emit(&w)) return 0;
    s_checkpoint_length = size;
    s_gpustat_reads = g_gpu.gpustat_reads;
    s_doff_min = g_doff_min_this;
    s_doff_max = g_doff_max_this;
    s_doff_cnt = g_doff_cnt_this;
    s_split_seen_left = g_gpu.split_seen_left;
    s_split_seen_right = g_gpu.split_seen_right;
    s_split_noted_w = g_gpu.split_noted_w;
    s_split_noted_h = g_gpu.split_noted_h;
    pass_presentation_save();
    return 1;
}

extern "C" void gpu_pass_checkpoint_restore(void) {
    if (s_checkpoint_length == 0) return;
    PstReader r{s_checkpoint, s_checkpoint + s_checkpoint_length};
    gpu_snap_parse(&r);
    g_gpu.gpustat_reads = s_gpustat_reads;
    g_doff_min_this = s_doff_min;
    g_doff_max_this = s_doff_max;
    g_doff_cnt_this = s_doff_cnt;
    g_gpu.split_seen_left = s_split_seen_left;
    g_gpu.split_seen_right = s_split_seen_right;
    g_gpu.split_noted_w = s_split_noted_w;
    g_gpu.split_noted_h = s_split_noted_h;
    pass_presentation_restore_tables();
    ws_tags_checkpoint_restore();
    ws_bdx = s_pass_presentation.bdx;
    gr_set_texture_window(g_gpu.texture_window_value);
    gr_set_draw_area(g_gpu.draw_area_left, g_gpu.draw_area_top, g_gpu.draw_area_right, g_gpu.draw_area_bottom);
    gr_set_draw_offset(g_gpu.draw_offset_x, g_gpu.draw_offset_y);
    gr_set_mask_bits(static_cast<int>(g_gpu.set_mask_bit), static_cast<int>(g_gpu.check_mask_bit));
    gr_set_dither(static_cast<int>(g_gpu.dither_enabled));
    ws_nw_sync_target();
    // The pushes above may change widescreen scalars: they are put back once more.
    ws_tags_checkpoint_restore();
    ws_bdx = s_pass_presentation.bdx;
    s_checkpoint_length = 0;
}

extern "C" int gpu_render_projective_begin(void) {
    if (!gpu_render_projective_wanted() || s_scope_open) return 1;
    if (!pgxp_projective_scope_begin(&s_scope)) return 0;
    s_scope_open = true;
    return 1;
}

extern "C" void gpu_render_projective_end(void) {
    if (!s_scope_open) return;
    pgxp_projective_scope_end(&s_scope);
    s_scope_open = false;
}

extern "C" int gpu_render_projective_enabled(void) {
    return gpu_render_projective_wanted() && s_scope_open && g_psx_render_pass_active ? 1 : 0;
}
