// The host overlay draw callback that the in-game menu or a mod installs and the OpenGL present
// calls after the frame and the HUD.
#pragma once

#include <cstdint>

extern "C" {

typedef void (*PsxHostOverlayDrawFn)(int32_t width, int32_t height, void* user);

// Replaces the callback (null removes it); when no memory is left nothing changes. Outside the
// callback itself it returns only once no overlay draw is running, so the old callback is never
// called afterwards. Safe against draws on another thread.
void psx_host_overlay_set_draw_cb(PsxHostOverlayDrawFn fn, void* user);
// True while a callback is installed.
bool psx_host_overlay_has_draw(void);
// Calls the callback with the drawable size; nothing for a non-positive size or without one.
void psx_host_overlay_draw(int32_t width, int32_t height);

}  // extern "C"
