// The in-game menu's host table: what a menu provider may read and ask for from any thread, and
// the request words and settings mirror the emulation thread's service applies.
#pragma once

#include <cstdint>

#include "devices/input/menu_host_table.h"
#include "platform/sdl/sdl3.h"

extern "C" {

// The one host table handed to a provider's attach.
const PsxMenuHost* menu_host_table(void);

// Session codes of session_get, session_set and session_enabled.
enum {
    MENU_SESSION_WINDOW_SCALE = 1,
    MENU_SESSION_VOLUME = 2,
    MENU_SESSION_PORT_SWAP = 3,
    MENU_SESSION_REINSERT = 4,
    MENU_SESSION_CLEAN_START = 5,
    MENU_SESSION_INTERNAL_RESOLUTION = 6,
    MENU_SESSION_PGXP = 7,
    MENU_SESSION_CRT = 8,
    MENU_SESSION_ANTIALIASING = 9,
    MENU_SESSION_SCANLINES = 10,
    MENU_SESSION_SMOOTHING = 11,
    MENU_SESSION_TEXTURE_FILTERING = 12,
    MENU_SESSION_DITHERING = 14,
};

// Clears the look values the menu set in this run and marks them initialised.
void ovl_look_posted_reset(void);

// The scale of the remembered window width (else the window's): (w + 160) / 320, 1..4.
int menu_host_window_scale(SDL_Window* window);
// Sizes a windowed window to scale x 320 at the window aspect and remembers the width; 0 when
// there is no window or it is fullscreen.
int menu_host_size_window(SDL_Window* window, int scale);

// Refreshes the settings mirror (current and start video settings, the netplay snapshot).
void menu_host_refresh_mirror(void);

// The requests the service takes; each take clears its word.
// What a posted launcher settings record asks of the running game: player 1's device (0 none, 1
// keyboard, 2 gamepad, 3 and up as given), the gamepad's identity and preferred instance, the pad
// type, the dead zone in percent, the volume, and the video settings built from it.
struct MenuLauncherRequest {
    int device;
    char identity[40];
    int instance;
    int pad_type;
    int deadzone_percent;
    int volume;
    PsxHostVideoSettings video;
};

struct MenuHostRequests {
    int pause_wanted;  // the current wish, not cleared
    int reload_bindings;
    int exit;  // 0 none, 1 quit, 2 launcher, 3 relaunch into the game
    int disc_insert;
    int savestate;  // slot + 1 load, slot + 257 save
    int window_scale;
    int reinsert;
    int volume;  // -1 none
    int port_swap;
    int antialiasing;
    int dithering;
    int has_resolution;  // an internal-resolution code for the renderer now, the package still off
    int resolution;
    int has_video;
    PsxHostVideoSettings video;
    int has_launcher;
    MenuLauncherRequest launcher;
};
void menu_host_take_requests(MenuHostRequests* out);
// Posted mod changes in posting order, taken (and emptied) under the menu mutex. Each record is
// four texts: package, feature, option ("" enables or disables the feature), value.
int menu_host_take_mod_changes(char (*out)[4][128], int capacity);
// Drops a wish to pause (the menu went back to the launcher).
void menu_host_clear_pause(void);
// Takes the clean-start request (for the relaunch into the game).
int menu_host_take_clean_start(void);

// Everything back to the start state; tests reset the menu host through it.
void menu_host_reset(void);

}  // extern "C"

extern "C" {

// Attaches the provider once a window with an OpenGL context exists: program path, mounted disc,
// pad-type locked, device lock, locked pad type.
void zorv_overlay_setup(const char* argv0, const char* disc_path, int lock_mode, int lock_device, int pad_mode);
// The host input sink: 1 when the menu consumed the event.
int ovl_sink(const SDL_Event* event, void* user);
void ovl_draw(int32_t width, int32_t height, void* user);
// Applies the posted requests on the emulation thread (only while a provider is attached).
void host_pause_service(void);
// The menu's antialiasing and dithering (below 0: unchanged) set as the player's own look and
// remembered in settings.toml; a step of the service.
void menu_host_apply_picture_choices(int antialiasing, int dithering);
// The player's settings.toml, where the menu's antialiasing and dithering are remembered (empty:
// not remembered).
void menu_host_set_settings_path(const char* path);
// Detaches the provider before the OpenGL context goes away.
void menu_host_detach(void);
// Report values: attached, the provider's default selection, its menu open, a pause pushed.
int menu_host_attached(void);
int menu_host_default_selection(void);
int menu_host_open(void);
int menu_host_pause_pushed(void);
const char* menu_host_provider_name(void);  // null without an attached provider

}  // extern "C"
