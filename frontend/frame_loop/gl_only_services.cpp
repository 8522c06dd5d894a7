// Stand-in until the in-game menu is built: its overlay set-up does nothing.
#include "frontend/frame_loop/gl_only_services.h"

extern "C" {

void zorv_overlay_setup(const char*, const char*, int, int, int) {}

}  // extern "C"
