// The save-state menu's panel: its displayed state, pushed in by the menu logic, and the 640 x 480
// ARGB image of the slot page or the controller-route page.
#pragma once

#include <cstdint>

struct ZorvRuntimeUi;

extern "C" {

enum { SAVESTATE_MENU_OVERLAY_W = 640, SAVESTATE_MENU_OVERLAY_H = 480, SAVESTATE_MENU_SLOTS = 12 };

// Each setter marks the image stale only when a value changed.
void psx_savestate_menu_set_state(int open, int selection);  // selection clamped to 0..11
// Thumbnails, dates and titles are read again at the next image.
void psx_savestate_menu_note_slots_changed(void);
// 0 when the text (null = empty) equals the shown one over 95 characters; else stores it, cut to 95.
int psx_savestate_menu_set_notice(const char* text);
// The reason saving and loading are refused (null or empty: none); 0 when unchanged.
int psx_savestate_menu_set_unavailable(const char* text);
void psx_savestate_menu_set_replays(int on);
// The controller-route page: shown instead of the slots while open.
void psx_savestate_menu_set_runtime_settings(int open, int port2, int available);
// A shared runtime menu object draws the runtime-settings page in place of the route page
// (null removes it); it renders at every image request.
void psx_savestate_menu_set_runtime_ui(ZorvRuntimeUi* ui);
// The route page is drawn again at the next image.
void psx_savestate_menu_note_runtime_changed(void);
int psx_savestate_menu_needs_present(void);
// 1 with the panel while the menu or the route page is open; else 0 with null and 0 x 0.
int psx_savestate_menu_overlay_image(const uint32_t** pixels, int* width, int* height);
// Any pointer may be null; unavailable is 1 while a reason is set.
void psx_savestate_menu_get_state(int* open, int* selection, int* unavailable);

// Tests: back to the start state (closed, slot 0, save-states tab, no texts).
void savestate_menu_overlay_reset_for_test(void);

}  // extern "C"
