// Native-wide target and view window: the offset per side, the present width, the back end's wide
// target and the view window sampled from the title's camera.
#pragma once

#include <cstdint>

extern "C" {

// The native-wide offset per side in guest pixels.
int32_t ws_nw_configured_offset(void);
int32_t gpu_ws_configured_x_reveal(void);
// Twice the offset in native-wide mode on a wide frame, else 0.
int32_t ws_nw_extra(void);
int32_t ws_nw_present_width(void);
// Re-synchronises the back end's wide target with the mode, the frame and the drawing area.
void ws_nw_sync_target(void);
void gpu_ws_set_view_anchor(uint32_t anchor_x_addr, uint32_t lower_addr, uint32_t upper_addr, uint32_t enable_addr);
void gpu_ws_set_view_bounds_override(int on, int32_t lower, int32_t upper);
void gpu_ws_set_manual_view_anchor(int on, int32_t x);
// Whether a view window applies to the current frame.
int ws_view_enabled(void);
// Samples the view window from guest RAM.
void ws_view_sample(void);

}  // extern "C"

struct WsViewWindow {
    int32_t left_reveal, right_reveal, shift, left_pad, right_pad;
};

// The window when it was sampled this frame or the one before, else the symmetric window.
WsViewWindow ws_view_window(void);
// A manual anchor is set or a view anchor is configured.
bool ws_view_window_configured(void);
