// Game options persistence and the mod runtime at start-up, after the memory-card folder is settled.
#pragma once

#include "frontend/startup/startup_state.h"

// Arms persistence of the title's game_options.toml fields in <id>.options in the memory-card
// folder; a file that fails to load only logs. Nothing without game.toml.
void arm_game_options(const StartupState& state);
// Starts the mod runtime with the mods folder beside the program; a failure only logs.
void start_mod_runtime(const StartupState& state);
