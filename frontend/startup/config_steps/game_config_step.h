// Locating and loading game.toml at start-up.
#pragma once

#include "frontend/startup/startup_state.h"

// Finds game.toml (--game, beside the program as <program>.game.toml, or game.toml found upward);
// returns -1 to go on, or the exit status when the start ends here.
int locate_and_load_game_config(StartupState& state);
