// View services for plugins: the widescreen controls and HUD tags, and the displayed picture's size.
#pragma once

#include <cstdint>

extern "C" {

// Current widescreen margin per side in guest pixels, and the configured native-wide reveal.
int32_t psx_mod_widescreen_x_margin(void);
int32_t psx_mod_widescreen_view_x_margin(void);
// Sets (on, x) or clears the manual native-wide view anchor.
void psx_mod_set_widescreen_view_anchor(int on, int32_t x);
// Tags and anchors of GP0 packets at guest addresses, as the widescreen layer takes them.
uint32_t psx_mod_tag_hud_primitive(uint32_t address, int side);
int psx_mod_anchor_hud_primitive(uint32_t address, int side);
int psx_mod_anchor_hud_primitive_projected(uint32_t address, int side);
int psx_mod_tag_screen_mask_quad(uint32_t address);
int psx_mod_tag_reveal_edge_quad(uint32_t address, int edges);
int psx_mod_tag_radial_screen_mask_quad(uint32_t address, float scale);
uint32_t psx_mod_tag_world_primitive(uint32_t address, int flag);
int psx_mod_tag_feedback_rect(uint32_t address);
// Tracking of recent GTE screen positions, and whether (x, y) is among them.
void psx_mod_set_gte_sxy_tracking(int on);
int psx_mod_gte_sxy_recent(int32_t x, int32_t y);
void psx_mod_set_adaptive_backdrop_preload(int on);
// Visible width and height of the displayed picture.
uint32_t psx_mod_display_width(void);
uint32_t psx_mod_display_height(void);

}  // extern "C"
