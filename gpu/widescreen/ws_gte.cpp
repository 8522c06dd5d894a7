// Widescreen hook of the GTE: the projection command hook.
#include "gpu/widescreen/ws_gte.h"

extern "C" {
PsxProjectionCommandFn g_psx_projection_command = nullptr;
}

