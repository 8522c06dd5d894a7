// Widescreen hooks of the GTE: projection command hook and projected-vertex notes.
// The widescreen layer is off: nothing counts vertices or tests recent positions yet, and
// GTE_HOOKS_WIDESCREEN (gpu/gte/gte_hooks.h) stays clear.
#include "gpu/widescreen/ws_gte.h"

extern "C" {
PsxProjectionCommandFn g_psx_projection_command = nullptr;
}

extern "C" void gpu_ws_note_gte_sxy(int16_t, int16_t) {}
extern "C" void psx_ws_note_gte_project(int) {}
