// The host menu's overlay as the presenters ask for it.
#pragma once

#include <cstdint>

extern "C" {

// 1 with the host menu overlay's BGRA image while it is shown, else 0.
int psx_host_menu_overlay_image(const uint32_t** pixels, int* width, int* height);

}  // extern "C"
