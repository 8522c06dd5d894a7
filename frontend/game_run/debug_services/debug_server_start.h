// Debug server for the run: started by PSX_DEBUG_SERVER or the "psx.debug-server" plugin, served
// every vblank.
#pragma once

#include "frontend/frame_loop/frame_services.h"
#include "frontend/startup/startup_state.h"
#include "runtime/cpu_state.h"

// The frame loop's per-vblank record and service point and the pad override words.
void debug_server_fill_services(FrameLoopServices* services);
// Called after plugin activation. Starts the server when PSX_DEBUG_SERVER is "1", or when it is
// neither "1" nor "0" and the "psx.debug-server" plugin asked for it; the port is --debug-port's,
// else the configured one. Also hands it the CPU state and registers the service points of the
// interrupt check and the serial port.
void debug_server_start_for_run(const StartupState& state, CPUState* cpu);
