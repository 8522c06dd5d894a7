// Stereo pairs: none run in this runtime.
#include "gpu/view_passes.h"

extern "C" int psx_mod_render_stereo_status(void) { return 0; }
