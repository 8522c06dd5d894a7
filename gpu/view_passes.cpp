// Stereo pairs and OpenXR: none run in this runtime.
#include "gpu/view_passes.h"

extern "C" int psx_mod_render_stereo_status(void) { return 0; }
extern "C" int psx_mod_openxr_enable(int on) { return on == 0 ? 1 : 0; }
extern "C" void psx_mod_openxr_recenter(int) {}
