// The fallback runtime menu ("Game menu"): disc choice and insert, resume; and the host-menu image
// every presenter draws (this menu while open, else the save-state menu's panel).
#pragma once

#include <cstdint>

struct ZorvRuntimeUi;

extern "C" {

// Recreates the menu object with its item table; the selected disc is 0.
ZorvRuntimeUi* psx_runtime_menu_init(void);
// 0 without a menu object or during netplay; else opens it on the mounted disc.
int psx_runtime_menu_open(void);
void psx_runtime_menu_close(void);
int psx_runtime_menu_is_open(void);
// Navigation code 0..6 as a press; codes above 6 are ignored.
void psx_runtime_menu_input(int code, int repeat);
// 1 when n is a disc of the roster, the menu is open and netplay is off.
int psx_runtime_menu_select_disc(int n);
int psx_runtime_menu_selected_disc(void);
// Inserts the selected disc: 1 and the menu closes, or 0 with the reason shown in the menu.
int psx_runtime_menu_insert(void);
// 1 with the menu drawn over a 640 x 480 panel while open; else 0 and the outputs untouched.
int psx_runtime_menu_overlay_image(const uint32_t** pixels, int* width, int* height);
// The runtime menu while open, else the save-state menu's panel (null, 0 x 0 when neither shows).
int psx_host_menu_overlay_image(const uint32_t** pixels, int* width, int* height);

}  // extern "C"
