// The end of a game run: the exit trace and end lines, the shutdown, or the return to the lobby.
#pragma once

#include "frontend/startup/startup_state.h"
#include "runtime/cpu_state.h"

// True when the run ends in the lobby: a launcher-started match whose return was requested.
// Tested before the guest runs (the guest is then skipped) and again after it returns.
bool lobby_return_pending(const StartupState& state);

// Ends the run after `psx_scheduler_run`: the lobby path without an exit trace, or the exit
// trace, PSX_EXIT_HALT, the end lines and the shutdown in order. Returns the exit status: 1 when
// the BIOS reported that it could not boot the disc (reason logged and recorded), else 0. A run
// that PLAY in the launcher window started goes back to the launcher in that case instead.
int end_guest_run(const StartupState& state, CPUState* cpu);
