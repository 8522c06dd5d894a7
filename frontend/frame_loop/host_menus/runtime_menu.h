// The fallback runtime menu ("Game menu"): disc choice and insert, resume; and the host-menu image
// every presenter draws (this menu while open, else the save-state menu's panel).
#pragma once

#include <cstdint>

struct ZorvRuntimeUi;

extern "C" {

// The host's settings behind the display and audio rows; index 0 window mode, 1 window scale,
// 2 volume.
struct PsxRuntimeMenuHost {
    void* user;
    int (*get)(void* user, int index, int* value);
    int (*set)(void* user, int index, int value);
    int (*enabled)(void* user, int index);  // null: always enabled
};

// Copies the table when it has get and set (the display and audio rows appear at the next init);
// otherwise forgets any table.
void psx_runtime_menu_set_host(const PsxRuntimeMenuHost* table);

// Recreates the menu object with its item table; the selected disc is 0.
ZorvRuntimeUi* psx_runtime_menu_init(void);
// 0 without a menu object, with the fallback disabled or during netplay; else opens it on the
// mounted disc.
int psx_runtime_menu_open(void);
// Off while a full in-game menu provider is attached; turning it off closes the menu.
void psx_runtime_menu_set_fallback_enabled(int on);
void psx_runtime_menu_close(void);
int psx_runtime_menu_is_open(void);
// Navigation code 0..6 as a press; codes above 6 are ignored.
void psx_runtime_menu_input(int code, int repeat);
// 1 when n is a disc of the roster, the menu is open and netplay is off.
int psx_runtime_menu_select_disc(int n);
int psx_runtime_menu_selected_disc(void);
// The menu object psx_runtime_menu_init made, or null before it.
ZorvRuntimeUi* psx_runtime_menu_model(void);
// Inserts the selected disc: 1 and the menu closes, or 0 with the reason shown in the menu.
int psx_runtime_menu_insert(void);
// 1 with the menu drawn over a 640 x 480 panel while open; else 0 and the outputs untouched.
int psx_runtime_menu_overlay_image(const uint32_t** pixels, int* width, int* height);
// The runtime menu while open, else the save-state menu's panel (null, 0 x 0 when neither shows).
int psx_host_menu_overlay_image(const uint32_t** pixels, int* width, int* height);

}  // extern "C"
