// Widescreen projection refresh: the widescreen mode and aspect follow the display aspect, the
// title's native-wide switch, netplay's split view and whether the game has started.
#pragma once

extern "C" {

// Recomputes the mode and aspect and applies them when they changed; every vblank and after the
// setters below.
void refresh_widescreen_projection(void);
void psx_ws_set_native_wide(int on);
int psx_ws_get_native_wide(void);

}  // extern "C"

// 1 while the projection is held at 4:3 because the game has not started (read by the video
// configuration record).
int widescreen_projection_held(void);
// The display aspect the projection follows: the adaptive one while wider than 4:3, else the player's.
void widescreen_display_aspect(int* w, int* h);
// Back to the state before the first refresh; tests reset the projection through it.
void widescreen_projection_reset(void);
