// The fallback runtime menu's host table: window mode, window scale and volume of the live window
// and output.
#pragma once

#include "frontend/frame_loop/host_menus/runtime_menu.h"

extern "C" {

// Codes: 0 fullscreen mode (0..2), 1 window scale (1..4), 2 volume (0..100). Any other code is
// refused (0).
int runtime_menu_setting_get(void* user, int code, int* out);
int runtime_menu_setting_set(void* user, int code, int value);
// 1 for every code except the window scale while the window is fullscreen.
int runtime_menu_setting_enabled(void* user, int code);

extern const PsxRuntimeMenuHost kRuntimeMenuHost;

}  // extern "C"
