// Dynamic resolution and the in-game menu, absent without the OpenGL renderer.
#include "frontend/frame_loop/gl_only_services.h"

extern "C" {

void dynres_setup(void) {}
void zorv_overlay_setup(const char*, const char*, int, int, int) {}

}  // extern "C"
