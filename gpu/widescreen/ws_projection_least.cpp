// Stand-in until the projection recorders are built: a session reset that drops the projection
// command hook.
#include "gpu/widescreen/ws_projection.h"

#include "gpu/widescreen/ws_gte.h"

extern "C" void psx_projection_reset_session(void) { g_psx_projection_command = nullptr; }
