// Launcher hand-over: the run's values go into the launcher's records, the player's choices come back.
#pragma once

#include "frontend/startup/startup_state.h"

// Starts SDL for the launcher (a failure skips the launcher silently) and hands over. Returns -1 when
// the start goes on to the game, else the exit status the process ends with.
int run_launcher(StartupState& state);
// The hand-over itself, SDL already started: records, window and result. Same return as run_launcher.
int launcher_handover(StartupState& state);
