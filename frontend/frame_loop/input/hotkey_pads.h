// Gamepad hot keys: player 1's pad bindings of rewind, the save-state menu, fast-forward hold and
// fast-forward lock, the buttons they keep away from the console, and the BACK+LEFT_STICK menu
// combination.
#pragma once

#include <cstdint>

extern "C" {

enum {
    HOTKEY_PAD_REWIND = 0,
    HOTKEY_PAD_SAVE_STATE_MENU = 1,
    HOTKEY_PAD_FAST_FORWARD = 2,
    HOTKEY_PAD_FAST_FORWARD_LOCK = 3,
    HOTKEY_PAD_COUNT = 4
};

// The pad binding of hot key `index`: 0 unbound, 1..26 a button with BACK, 100..111 an axis
// direction with BACK, 1000 + mask a chord of buttons (bit i = SDL gamepad button i).
void frame_set_hotkey_pad(int index, int binding);
// Tests read a hot key's gamepad binding through it.
int frame_hotkey_pad(int index);
// A mod lets shortcut `number` (0..3) fire without BACK; the mask only grows during a run.
int psx_mod_allow_direct_shortcut(int number);
// 1 when hot key `index` is usable without BACK (rewind also only while rewind is enabled and
// not blocked for the title).
int frame_hotkey_direct(int index);
// 1 while player 1's gamepad holds hot key `index`.
int frame_hotkey_pad_down(int index);

// Once per vblank: the held and hidden button masks from player 1's gamepad.
void frame_hotkey_masks_step(void);
// The SDL gamepad buttons the pad sampling keeps away from the console this vblank.
uint32_t frame_hotkey_hidden_mask(void);

// Once per vblank in a windowed run: a new press of LEFT_STICK while BACK is held opens the
// in-game menu (focused window, no save-state menu or rewind overlay open).
void frame_menu_combination_step(void);
// The combination's held state as the runtime menu loop leaves it, so a chord still held then
// does not open the menu again.
void frame_menu_combination_set_held(int held);
// Once per vblank in a windowed run: new presses of the save-state menu, rewind and fast-forward
// lock hot keys (and of the fast-forward key in its toggle mode).
void frame_gamepad_hotkeys_step(void);

// Back to the start state of a run (tests).
void frame_hotkey_pads_reset(void);
// Run start: no direct shortcut allowed.
void frame_direct_shortcuts_reset(void);

}  // extern "C"
