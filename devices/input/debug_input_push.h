// Keyboard, gamepad-button and mouse events pushed into SDL's event queue for the debug server. They
// reach what reads events (hot keys, menus, input sinks); the pads read the polled device state,
// which pushed events do not change.
#pragma once

#include <cstdint>

extern "C" {

// One key-down (down non-zero) or key-up event of the named SDL scancode for the game window,
// with the key code of that scancode and the modifier mask; 0 for a name of no key or when SDL
// could not queue it, else 1.
int psx_debug_push_host_key(const char* name, int down, uint16_t modifiers);
// One button-down or button-up event of the named SDL gamepad button for player 1's gamepad; 0
// for a name of no button or when SDL could not queue it, else 1.
int psx_debug_push_host_button(const char* name, int down);
// A motion to (x, y) in the game window, then a vertical wheel event of `wheel` at (x, y) when it
// is non-zero, else a left-button press and release there; 0 as soon as one event could not be
// queued (nothing after it is pushed), else 1.
int psx_debug_push_host_mouse(int wheel, float x, float y);

}  // extern "C"
