// Game mode: a console-like session goes straight to the game in fullscreen when a disc is set up.
#pragma once

#include "frontend/startup/startup_state.h"

// Decides game mode from the environment and the command line, prints its line, sets the
// no-launcher flag and the fullscreen request; a --fullscreen or --windowed choice wins after it.
void settle_game_mode(StartupState& state);
