// Primitive tags: the tables mods, translated code and hooks fill per packet, and their readers.
#pragma once

#include <cstdint>

#include "gpu/widescreen/ws_anchor_table.h"
#include "runtime/cpu_state.h"

// A screen or sprite tag (key 0 = free).
struct WsTagRecord {
    uint32_t key;
    uint32_t frame;
    int32_t anchor_x;
    int32_t value_c, value_d;
    uint32_t guarded;
    uint64_t words;
    uint64_t guard;
    int32_t span_lo, span_hi;
    int32_t dst_lo, dst_hi;
};

struct WsRadialTag {
    WsAnchorTag tag;
    float scale;
};

// A primitive role (key 0 = free).
struct WsRoleRecord {
    uint32_t key;
    uint32_t frame;
    int8_t hud_side;
    uint8_t world;
};

enum { WS_ROLE_PROBES = 4 };

extern WsTagRecord ws_tags[WS_ANCHOR_SLOTS];
extern WsAnchorTag ws_hud_anchor_tags[WS_ANCHOR_SLOTS];
extern WsAnchorTag ws_background_tags[WS_ANCHOR_SLOTS];
extern WsAnchorTag ws_reveal_clear_tags[WS_ANCHOR_SLOTS];
extern WsAnchorTag ws_screen_mask_tags[WS_ANCHOR_SLOTS];
extern WsAnchorTag ws_reveal_edge_tags[WS_ANCHOR_SLOTS];
extern WsRadialTag ws_radial_screen_mask_tags[WS_ANCHOR_SLOTS];
extern WsSmallTag ws_repeat_rect_tags[WS_SMALL_SLOTS];
extern WsSmallTag ws_feedback_rect_tags[WS_SMALL_SLOTS];
extern WsRoleRecord ws_primitive_roles[WS_ANCHOR_SLOTS];

extern "C" {

// Writers (addresses are node headers unless named otherwise).
void psx_ws_sprite_tag(CPUState* cpu);
int gpu_ws_tag_screen_prim(uint32_t address, int32_t anchor_x);
int gpu_ws_tag_tiled_strip(uint32_t address, int32_t anchor_x, int32_t step, int32_t width);
int gpu_ws_tag_stretched_prim(uint32_t address, int32_t span_lo, int32_t span_hi, int32_t anchor, int32_t anchor_hi);
int gpu_ws_tag_hud_prim(uint32_t address, int side);
int gpu_ws_tag_hud_prim_projected(uint32_t address, int side);
int gpu_ws_tag_background_prim(uint32_t address);
int gpu_ws_tag_black_reveal_rect(uint32_t address);
int gpu_ws_tag_repeat_rect(uint32_t address, int32_t repeat_count);
int gpu_ws_tag_feedback_rect(uint32_t address);
int gpu_ws_tag_screen_mask_quad(uint32_t address);
int gpu_ws_tag_reveal_edge_quad(uint32_t address, int edges);
int gpu_ws_tag_radial_screen_mask_quad(uint32_t address, float scale);
uint32_t gpu_ws_tag_hud_primitive(uint32_t address, int side);
uint32_t gpu_ws_tag_world_primitive(uint32_t address, int flag);

// Readers.
int psx_ws_prim_is_tagged(void);
int ws_tagged_world_primitive(void);
int psx_ws_prim_in_backdrop(void);
int gpu_ws_background_stretch_active(void);
void gpu_ws_get_tag_stats(uint64_t* hud, uint64_t* background);
void gpu_ws_get_role_stats(uint64_t* a, uint64_t* b);
void psx_ws_dbg_gate_frame_snapshot(void);
void ws_bg_phase_note(uint32_t command_byte);

// Recently projected GTE screen positions.
void gpu_ws_set_gte_sxy_tracking(int on);
int gpu_ws_gte_sxy_recent(int32_t x, int32_t y);

extern int32_t g_dbg_mode;
extern uint32_t g_dbg_lo, g_dbg_hi, g_dbg_clut;
extern uint32_t g_dbg_match_n, g_dbg_match_tagged;
extern uint32_t g_bdg_src_lo, g_bdg_src_hi;

}  // extern "C"

// The reveal-edge flag (set once a reveal-edge tag was stored; cleared with the GPU's reset).
bool ws_reveal_edge_flag(void);
// The phase state for the debug report: last phase frame (-1000 before any).
int32_t ws_last_phase_frame(void);
// The GPU's reset: clears the background stretch and reveal-edge flags.
void ws_tags_gpu_reset(void);
// Run by gpu_ws_reset, through which tests reset the layer.
void ws_tags_reset(void);
// Run by the GPU's render-pass checkpoint, which mod render passes take.
// Render-pass checkpoint of the per-frame scalars (frame markers, flags, counts).
void ws_tags_checkpoint_save(void);
void ws_tags_checkpoint_restore(void);
