// The HUD draw callback that a plugin installs and the OpenGL present calls after the frame.
#pragma once

#include <cstdint>

extern "C" {

typedef void (*PsxHostHudDrawFn)(int32_t width, int32_t height, void* user);

// Replaces the callback (nulls remove it); outside the callback itself it returns only once no
// HUD draw is running, so the old callback is never called afterwards.
void psx_host_set_hud_draw_cb(PsxHostHudDrawFn fn, void* user);
// Calls the callback with the drawable size; nothing for a non-positive size or without one.
void psx_host_hud_draw(int32_t width, int32_t height);

}  // extern "C"
