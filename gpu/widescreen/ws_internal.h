// Widescreen state shared by the files of the widescreen layer: the configuration of the title and
// the guest memory reads the hooks make.
#pragma once

#include <cstdint>

struct WsConfig {
    int32_t mode;
    int32_t aspect_w, aspect_h;
    int32_t ratio_num, ratio_den;
    uint32_t sprite_anchor_addr;
    uint32_t hud_sprt_squash;
    int32_t margin_override;
    int32_t cull_guard_pixels;
    int32_t activation_guard_pixels;
    bool local_view_only, local_view_scope;
    bool full_2d, gte_game_mode, precise_nclip;
    uint32_t gameplay_gate_addr;
    int32_t gameplay_gate_count;
    uint32_t gameplay_gate_values[16];
    bool auto_ui_squash, auto_ui_in_place, auto_ui_proportional;
    bool clear_reveal;
    bool nw_hud_corners, nw_hud_rect_tagging;
    uint32_t left_hud_lo, left_hud_hi;
    bool nw_backdrop, nw_flat_backdrop, nw_phase_backdrop;
    bool nw_textured_edges;
    int32_t nw_textured_edge_scale;
    bool auto_screen_x, auto_backdrop;
    int32_t screen_w_imm_count, screen_h_imm_count;
    int32_t screen_w_imms[8], screen_h_imms[8];
};

// The configuration in force (read-only outside ws_config.cpp).
const WsConfig& ws_config(void);
// Back to the state at load, one for each widescreen file; run by gpu_ws_reset, through which tests
// reset the layer.
void ws_config_reset(void);
void ws_sites_reset(void);
void ws_cone_reset(void);
void ws_scene_reset(void);
void ws_view_reset(void);
void ws_viewport_reset(void);
void ws_backdrop_reset(void);
void ws_bg2d_reset(void);

// The current frame of the frame loop, in the 32 bits the evidence is compared in.
uint32_t ws_frame(void);
// The display width the margin and the hooks use: the split viewport's, else the display's (0 kept).
int32_t ws_margin_display_width(void);
// m rescaled to a 320-pixel screen with the display width w.
int32_t ws_scale_to_320(int32_t m, int32_t w);
// The widening of the sites: installs the interpreter's hooks while any site table is in use.
void ws_interp_refresh(void);
// Sets the filter bit (address >> 2) & 0xFFFF of every site of the file's tables.
void ws_filter_mark(uint64_t* filter, uint32_t address);
void ws_cull_sites_mark(uint64_t* filter);
void ws_cone_sites_mark(uint64_t* filter);
void ws_viewport_sites_mark(uint64_t* filter);
void ws_backdrop_sites_mark(uint64_t* filter);

// Guest memory as the hooks read it: RAM (mirrored) and the scratchpad; 0 elsewhere.
uint32_t ws_read_u32(uint32_t address);
int32_t ws_read_s16(uint32_t address);
uint32_t ws_read_u16(uint32_t address);
uint32_t ws_read_u8(uint32_t address);
void ws_write_u16(uint32_t address, uint32_t value);

// Rounds n / d to nearest with halves away from zero (d > 0).
int64_t ws_div_round(int64_t n, int64_t d);
