// Stands in for the host menu until its owner is built: it is never shown.
#include "frontend/frame_loop/host_menu_least.h"

extern "C" int psx_host_menu_overlay_image(const uint32_t**, int*, int*) { return 0; }
