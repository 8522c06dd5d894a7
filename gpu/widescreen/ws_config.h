// Widescreen mode, aspect and the x margin that culling sites, HUD anchors and transforms widen by.
#pragma once

#include <cstdint>

extern "C" {

// Aspect w:h (below 1: 4 or 3), the sprite anchor, the HUD sprite squash and the mode (0 off,
// 1 expanded view, 2 native wide); re-synchronises the native-wide target.
void gpu_ws_configure(int32_t aspect_w, int32_t aspect_h, uint32_t sprite_anchor_addr, uint32_t hud_sprt_squash,
                      int32_t mode);
// Guest screen pixels the view is widened by on each side.
int32_t psx_ws_x_margin(void);
// The margin rescaled to a 320-pixel-wide screen.
int32_t psx_ws_x_margin_320(void);
// The margin plus the activation guard pixels, 0 while the margin is 0.
int32_t psx_ws_activation_margin(void);
int gpu_ws_precise_nclip_enabled(void);
// n >= 0 forces the margin to n; a negative n removes the override.
void gpu_ws_set_margin_override(int32_t n);
void gpu_ws_set_local_view_only(int on);
int gpu_ws_local_view_only(void);
void gpu_ws_set_local_view_scope(int on);
int gpu_ws_nw_flat_backdrop_enabled(void);
int psx_ws_auto_cull_on(void);

}  // extern "C"

// Every widescreen table and state back to the values at load.
// Tests reset the widescreen layer through it.
void gpu_ws_reset(void);
// The title's precise-NCLIP option as set, whatever the margin.
bool gpu_ws_precise_nclip_option(void);
