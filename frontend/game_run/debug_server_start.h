// Debug server for the run: started by --debug-port or PSX_DEBUG_SERVER, served every vblank.
#pragma once

#include "frontend/frame_loop/frame_services.h"
#include "frontend/startup/startup_state.h"
#include "runtime/cpu_state.h"

// The frame loop's per-vblank record and service point and the pad override words.
void debug_server_fill_services(FrameLoopServices* services);
// Starts the server when the player asked for it: --debug-port given, or PSX_DEBUG_SERVER "1"
// (on the configured port); PSX_DEBUG_SERVER "0" keeps it off. Also hands it the CPU state and
// registers the service points of the interrupt check and the serial port.
void debug_server_start_for_run(const StartupState& state, CPUState* cpu);
