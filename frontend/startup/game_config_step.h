// Locating and loading game.toml, and reading settings.toml, at start-up.
#pragma once

#include "frontend/startup/startup_state.h"

// Finds game.toml (--game, beside the program as <program>.game.toml, or game.toml found upward);
// returns -1 to go on, or the exit status when the start ends here.
int locate_and_load_game_config(StartupState& state);
// Loads settings.toml with the run-only overrides and applies the values start-up uses.
void load_and_apply_settings(StartupState& state);
