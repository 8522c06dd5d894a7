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

// Back to the state before the first refresh (a new game run).
void widescreen_projection_reset(void);
