// Local viewport of a vertically split two-player screen, and the display width the hooks use.
#pragma once

#include <cstdint>

extern "C" {

// Stores on and whether the local port is 1 (the right half); re-synchronises the native-wide target.
void gpu_ws_set_netplay_local_viewport(int on, int local_port);
// Whether the layout applies to the current frame; fills the outputs that are given.
int ws_local_viewport_layout(int32_t* base_x, int32_t* viewport_width, int32_t* present_width, int32_t* offset);
// The viewport width when the layout applies, else the display width (320 when it reports 0).
int32_t ws_disp_w(void);
int32_t gpu_ws_display_width(void);
// The layout's base x, else 0.
int32_t ws_disp_x(void);
int psx_ws_is_local_viewport_width_site(uint32_t pc);
// The value an LW at a width site loads instead of v.
int32_t psx_ws_local_viewport_width(int32_t v);
// The split test: both split counters below 9 and the split state gate open.
int gpu_last_frame_vertical_split_screen(void);
int ws_vertical_split_active(void);
int gpu_vertical_split_debug(int* split, int* left_counter, int* right_counter);

}  // extern "C"

// The local viewport is on, renders native wide and the split test holds.
bool ws_local_viewport_native_wide_split(void);
