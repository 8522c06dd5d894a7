// The game run: disc and BIOS for the run, machine and devices, the guest run and the shutdown.
#pragma once

#include "frontend/frame_loop/frame_loop.h"
#include "frontend/startup/startup_state.h"

// Runs the game from the settled start-up state; returns the process exit status.
int run_game(StartupState& state);
// The frame loop's configuration from the run values that start-up and the renderer choice
// settled (settings.toml, game.toml and the environment).
FrameLoopConfig frame_loop_config_for_run(const StartupState& state);
