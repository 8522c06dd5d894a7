// Event pump and hot-key actions: window close, gamepad hot-plugging and the host key map's
// actions with their on-screen messages.
#pragma once

#include <cstdint>

#include "frontend/frame_loop/presenting/window_fullscreen.h"
#include "platform/sdl/sdl3.h"

extern "C" {

// Drains the SDL event queue: 1 when empty. Closing the window, or losing it to another program,
// ends the process (status 0).
int drain_host_events(void);
// The end of a closed window: exit origin "sdl_window_close", the runtime shutdown, status 0.
[[noreturn]] void host_window_closed(void);
// One key press (repeat: SDL's repeat flag) through the hot-key dispatch; 0 when it left a
// netplay match (the pump then returns 0).
int host_key_dispatch(int32_t keycode, int32_t scancode, uint32_t modifiers, int repeat);

// Whether the mouse is captured while a PS1 Mouse plays, until the capture hot key flips it; the
// frame loop's next sync applies it.
void mouse_capture_set_wanted(int wanted);
void mouse_capture_sync(void);
void mouse_capture_toggle(void);
void toggle_live_pad_mode(void);
void controller_port_swap_toggle(void);
void fast_forward_toggle_flip(void);
void fps_telemetry_toggle(void);
void savestate_menu_toggle(int key);
int savestate_submit_slot(int slot, int save);
// The menu's accept on the selected entry: a save-state slot, or a replay (save: export it).
int savestate_menu_submit(int save);
// Pushes the menu's state, its unavailable line and its list mode into the overlay picture.
void savestate_menu_sync_overlay(void);
// The menu's selection: the slot and whether the list shows replays (the menu loop sets it).
void savestate_menu_select(int slot, int replays);
int savestate_menu_slot(void);
int savestate_menu_replays(void);
// The key that opened the menu while it is still held, else 0.
int savestate_menu_opening_key(void);
void savestate_menu_forget_opening_key(void);
// Closes the menu; with a message "Save states closed" is shown.
void savestate_menu_close(int message);

// Fast-forward speed: PSX_FAST_FORWARD_SPEED ("max"/"MAX"/"0" unlimited -1, 1..16), else the
// setting clamped to 1..5 (4 when not finite), rounded to one decimal.
double manual_fast_forward_multiplier(void);
void frame_set_fast_forward_setting(double speed);

// Toggle states read by the frame loop.
int fast_forward_locked(void);
void fast_forward_set_locked(int locked);
int controller_ports_swapped(void);
int savestate_menu_is_open(void);
// The FPS readout, decided from PSX_FPS_TELEMETRY on first use.
int fps_telemetry_enabled(void);
// Remembers the window's title before the readout writes it (once), and gives it back.
void fps_telemetry_remember_title(void);
const char* fps_telemetry_saved_title(void);
int scanlines_on(void);
// The scanline strength in force (0..1).
float scanline_strength(void);
// Remembers scanlines and their strength (0..1; other values keep the last one).
void psx_video_set_scanlines(int on, float strength);
// Scanlines on (0/1); the stored strength goes to `strength` when given.
int psx_video_get_scanlines(float* strength);
// The mode the Fullscreen hot key enters: 2 exclusive, anything below desktop fullscreen.
void frame_set_fullscreen_mode(int mode);

// Back to the start state (tests).
void event_pump_reset(void);

}  // extern "C"
