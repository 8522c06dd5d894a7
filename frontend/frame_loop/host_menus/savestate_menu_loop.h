// The save-state menu's host loop: keys, pad and repeat stepping over the 12 slots, the replay
// list's delete, export and rename, while the guest stays held in the vertical blank.
#pragma once

extern "C" {

// Runs while the menu is open; returns when it closes.
void savestate_menu_host_pause_loop(void);

// Back to the start state (tests).
void savestate_menu_loop_reset(void);

}  // extern "C"
