// Stand-in until the in-game menu's host side is built: the small host table that lets the fallback
// runtime menu read and change the window mode, the window size and the volume.
#pragma once

#include "frontend/frame_loop/runtime_menu.h"

extern "C" {

// Codes: 0 fullscreen mode (0..2), 1 window scale (1..4), 2 volume (0..100). Any other code is
// refused (0).
int runtime_menu_setting_get(void* user, int code, int* out);
int runtime_menu_setting_set(void* user, int code, int value);
// 1 for every code except the window scale while the window is fullscreen.
int runtime_menu_setting_enabled(void* user, int code);

extern const PsxRuntimeMenuHost kRuntimeMenuHost;

// The window width the menu last set, 0 when none (tests).
void menu_host_least_reset(void);

}  // extern "C"
