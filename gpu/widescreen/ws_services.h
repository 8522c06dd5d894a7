// Widescreen services that GP0 execution calls per primitive, and the table through which it calls them.
#pragma once

#include <cstdint>

#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/views/ws_view.h"
#include "gpu/widescreen/views/ws_viewport.h"

extern "C" {

enum { WS_MODE_OFF = 0, WS_MODE_NATIVE_WIDE = 2 };
// Tag lists consulted through ws_hud_anchor_lookup_result_ex (anchor records) and
// ws_repeat_rect_tag_lookup (the small lists of rectangles).
enum { WS_TAGS_SCREEN_MASK = 0, WS_TAGS_REVEAL_CLEAR = 1, WS_TAGS_REPEAT_RECT = 2, WS_TAGS_FEEDBACK_RECT = 3 };

// Backdrop extent results: what the last evaluated frames showed.
struct WsBdxResults {
    uint64_t evaluations, gap_frames;
    int32_t last_frame, sprites, min_x, max_x, offset;
    int32_t inner_percent, inner_full, gap, left_percent, right_percent;
    int32_t gap_seen, last_gap_frame, confirmed, confirmed_frame;
};

// Native-wide backdrop coverage grid: set up per frame by GP0 execution, filled by ws_bdx_rect.
// Columns are 8 pixels wide from first_column; each holds a mask of the row bands it covers.
struct WsBdx {
    uint64_t frame;
    int32_t active, pending;  // enabled, collecting
    int32_t width, height, offset;
    int32_t first_column, columns;
    int32_t bands;        // lines per row band
    int32_t band_height;  // row bands (at most 32)
    int32_t leftmost, rightmost;
    uint32_t grid[1024];
    WsBdxResults results;
};
extern WsBdx ws_bdx;

// A margin span to copy from a display buffer's widescreen target: destination column, source
// column and width.
struct WsFeedbackSpan {
    int32_t column, source_column, margin;
};

// The screen tag of the current packet; a positive repeat step makes it a tiled strip whose
// copies are span[0] wide.
struct WsScreenTag {
    int32_t anchor_x;
    int32_t repeat_step;
    int32_t span[3];
};

// Configuration and state of the layer.
int gpu_ws_mode(void);
int gpu_ws_clear_reveal(void);
// Non-zero when a left-HUD packet range is configured; fills [low, high).
int gpu_ws_left_hud_range(uint32_t* low, uint32_t* high);
int gpu_ws_view_anchor_configured(void);
// The view window's left and right pads and the frame they were sampled in.
void gpu_ws_view_sample(int32_t* a, int32_t* b, uint64_t* frame);
// Number of native-wide target buffers (the recorded display starts); *xs points at their x.
int gpu_ws_nw_target_buffers(const int32_t** xs);
// Widescreen ratio p/q.
void gpu_ws_ratio(int32_t* p, int32_t* q);
// Whether the netplay local viewport is on.
int gpu_ws_local_viewport_configured(void);
// Non-zero when the local-viewport state gate passes (or no gate is configured).
int gpu_ws_local_viewport_gate(void);
void gpu_ws_vertical_split_counts(int32_t* a, int32_t* b);
// Non-zero when a background host arena is set; fills its base and size.
int gpu_ws_bg2d_host_arena(uint32_t* base, uint32_t* size);
uint32_t gpu_ws_bg_layer_generation(void);
int gpu_ws_ui_thirds_fallback(void);
// Non-zero when the UI-prepass entry of this packet has its prepass flag set.
int gpu_ws_ui_prepass_flag(uint32_t packet_address);
// Clears the per-frame presentation state (tag tables, backdrop tracker) and sets the frame markers.
void gpu_ws_reset_frame_state(uint64_t frame_marker);

// Per-primitive services.
uint32_t ws_bg2d_host_packet(void* unused, int zero);
int ws_tagged_world_primitive(void);
int psx_ws_prim_is_tagged(void);
int psx_ws_prim_in_backdrop(void);
int ws_auto_ui_item(void);
void prim_sx_extent(uint32_t opcode, int32_t* leftmost, int32_t* rightmost);
void ws_bdx_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void ws_bdx_evaluate(void);
// 1 while a confirmed 2D backdrop is current at frame (its latest gap frame, at most 6 frames old).
int ws_bdx_confirmed_at(uint32_t frame);
// Fills the three view parameters of the current packet.
void ws_view_packet(int32_t* record, int flag);
int ws_explicit_hud_anchor_ex(int32_t* side, void* projected);
// 1 when the current packet (address, n words) has a current tag in the list, -1 stale, -2 changed.
int ws_tag_list_lookup(int list, uint32_t address, int n, uint32_t frame, void* side, void* projected);
// The value of the current packet's (address, n words) tag in the repeat-rect or feedback-rect
// list (the repeat step, or 1), 0 when it has no current tag there.
uint32_t ws_small_tag_list_lookup(int list, uint32_t address, uint32_t n, uint32_t frame);
// Feedback copies into the margins beside the display span [start, start + width) that the
// rectangle [x, x + w) crosses: at most two records; returns their count.
int ws_feedback_rect_spans(int32_t x, int32_t w, int32_t src_x, int32_t start, int32_t width, int32_t margin,
                           WsFeedbackSpan* out);
void ws_auto_ui_transform_part(int32_t* x, int32_t* y, int count);
void ws_auto_ui_transform_quad(int32_t* x, int32_t* y);
int ws_auto_ui_transform_rect(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
void ws_nw_hud_shift_vertices(int32_t* x, int count);
int32_t ws_nw_hud_shift(int32_t x, int32_t width);
int ws_axis_aligned_quad(const int32_t* x, const int32_t* y);
void ws_screen_transform_quad(int32_t* x);
void ws_nw_backdrop_stretch_quad(int32_t* x, int32_t* y);
int ws_nw_radial_mask_transform(int32_t* x, int32_t* y);
int ws_nw_reveal_edges(int kind);
// Non-zero when the quad carries an anchor tag; fills the anchor x.
int ws_tagged_anchor(const int32_t* x, int32_t* anchor_x);
const WsScreenTag* ws_screen_tag(void);
int32_t ws_sprt_fixed_transform(int32_t* x, int32_t* y, int32_t size, int32_t* size_out);
void ws_expand_fullscreen_rect(int32_t* x, int32_t y, int32_t* width, int32_t height);
int native_wide_projective_draw(void);
int32_t draw_area_wide_x_margin(void);

struct GpuWsServices {
    int (*mode)(void);
    int (*clear_reveal)(void);
    int (*present_native_43)(void);
    int (*bg2d_host_arena)(uint32_t* base, uint32_t* size);
    int (*view_anchor_configured)(void);
    void (*view_sample)(int32_t* a, int32_t* b, uint64_t* frame);
    int (*left_hud_range)(uint32_t* low, uint32_t* high);
    int (*nw_target_buffers)(const int32_t** xs);
    uint32_t (*bg_layer_generation)(void);
    void (*ratio)(int32_t* p, int32_t* q);
    int (*ui_thirds_fallback)(void);
    int (*local_viewport_configured)(void);
    int (*local_viewport_gate)(void);
    void (*vertical_split_counts)(int32_t* a, int32_t* b);
    int (*ui_prepass_flag)(uint32_t packet_address);
    void (*reset_frame_state)(uint64_t frame_marker);
    uint32_t (*bg2d_host_packet)(void* unused, int zero);
    int (*tagged_world_primitive)(void);
    int (*prim_is_tagged)(void);
    int (*prim_in_backdrop)(void);
    int (*auto_ui_item)(void);
    void (*prim_sx_extent)(uint32_t opcode, int32_t* leftmost, int32_t* rightmost);
    void (*bdx_rect)(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void (*bdx_evaluate)(void);
    int (*view_enabled)(void);
    void (*view_packet)(int32_t* record, int flag);
    int (*explicit_hud_anchor_ex)(int32_t* record, void* unused);
    int (*hud_anchor_lookup_result_ex)(int list, uint32_t key, int capacity, uint32_t frame, void* a, void* b);
    void (*auto_ui_transform_part)(int32_t* x, int32_t* y, int count);
    void (*auto_ui_transform_quad)(int32_t* x, int32_t* y);
    int (*auto_ui_transform_rect)(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
    void (*nw_hud_shift_vertices)(int32_t* x, int count);
    int32_t (*nw_hud_shift)(int32_t x, int32_t width);
    int (*axis_aligned_quad)(const int32_t* x, const int32_t* y);
    void (*screen_transform_quad)(int32_t* x);
    void (*nw_backdrop_stretch_quad)(int32_t* x, int32_t* y);
    int (*nw_radial_mask_transform)(int32_t* x, int32_t* y);
    int (*nw_reveal_edges)(int kind);
    int (*tagged_anchor)(const int32_t* x, int32_t* anchor_x);
    const WsScreenTag* (*screen_tag)(void);
    int32_t (*sprt_fixed_transform)(int32_t* x, int32_t* y, int32_t size, int32_t* size_out);
    void (*expand_fullscreen_rect)(int32_t* x, int32_t y, int32_t* width, int32_t height);
    int (*native_wide_projective_draw)(void);
    int32_t (*draw_area_wide_x_margin)(void);
    int32_t (*nw_configured_offset)(void);
    int32_t (*disp_w)(void);
    int (*local_viewport_layout)(int32_t* x, int32_t* width, int32_t* present, int32_t* offset);
    void (*nw_sync_target)(void);
    uint32_t (*repeat_rect_tag_lookup)(int list, uint32_t address, uint32_t n, uint32_t frame);
    int (*feedback_rect_spans)(int32_t x, int32_t w, int32_t src_x, int32_t start, int32_t width, int32_t margin,
                               WsFeedbackSpan* out);
};

// The table in force: the functions above unless another was installed. Null restores them.
const GpuWsServices* gpu_ws(void);
// Tests install a fake table through it; null restores the built-in one.
void gpu_ws_services_install(const GpuWsServices* services);

}  // extern "C"
