// Widescreen hooks of the GTE: the projection command hook and the projected-vertex positions.
// Nothing tests recent positions yet; the projection counts are the scene classification's.
#include "gpu/widescreen/ws_gte.h"

extern "C" {
PsxProjectionCommandFn g_psx_projection_command = nullptr;
}

extern "C" void gpu_ws_note_gte_sxy(int16_t, int16_t) {}
