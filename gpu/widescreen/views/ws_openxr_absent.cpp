// No OpenXR runtime in this program: no session is ever active.
#include "gpu/widescreen/views/ws_openxr.h"

extern "C" int psx_openxr_session_active(void) { return 0; }
