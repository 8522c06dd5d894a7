// The in-game menu, absent until it is built.
#include "frontend/frame_loop/gl_only_services.h"

extern "C" {

void zorv_overlay_setup(const char*, const char*, int, int, int) {}

}  // extern "C"
