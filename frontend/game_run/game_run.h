// The game run: disc and BIOS for the run, machine and devices, the guest run and the shutdown.
#pragma once

#include "frontend/startup/startup_state.h"

// Runs the game from the settled start-up state; returns the process exit status.
int run_game(StartupState& state);
