// Widescreen primitive transforms of GP0 dispatch (the per-packet operations GP0 execution reaches
// through the services table are declared in ws_services.h).
#pragma once

#include <cstdint>

extern "C" {

// 1 with the anchor x and projected flag when an explicit HUD anchor applies in expanded view.
int ws_projection_hud_anchor_ex(int32_t* anchor_x, int32_t* projected);
// The x shift of a projected HUD element anchored at a.
int32_t ws_projected_hud_shift(int32_t a);
// The proportional auto-UI size factor (1.0 unless proportional squash applies).
double ws_auto_ui_size(void);
// v mapped about the group anchor cx.
int32_t ws_ui_x(int32_t v, int32_t cx);
// The x delta of the current shared-item pass (0 outside).
int32_t ws_shared_ui_delta(void);

}  // extern "C"

// Auto-UI transforms applied so far.
uint64_t ws_auto_ui_transform_count(void);
// Run by gpu_ws_reset, through which tests reset the layer.
void ws_transforms_reset(void);
