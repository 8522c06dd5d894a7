// Widescreen hooks of the GTE: projection command hook and projected-vertex notes.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Called before RTPS and RTPT with the command word; may rewrite GTE control registers 0..7.
// A non-zero result asks for those eight words to be put back after the command.
typedef int (*PsxProjectionCommandFn)(CPUState* cpu, uint32_t command);

// Null unless projection capture or replay is active.
extern PsxProjectionCommandFn g_psx_projection_command;

// Screen position of every projected vertex.
void gpu_ws_note_gte_sxy(int16_t sx, int16_t sy);
// Vertices projected by one command: 1 for RTPS, 3 for RTPT.
void psx_ws_note_gte_project(int count);

}  // extern "C"
