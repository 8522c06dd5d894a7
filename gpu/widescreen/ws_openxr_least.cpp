// Stands in for the OpenXR session until its owner is built: this build has no OpenXR runtime, so
// no session is ever active.
#include "gpu/widescreen/ws_openxr.h"

extern "C" int psx_openxr_session_active(void) { return 0; }
