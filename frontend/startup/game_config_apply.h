// Pushing a loaded game.toml into the subsystems that use it, with the environment overrides.
#pragma once

#include "frontend/startup/startup_state.h"

// Applies the loaded configuration: the program's discs of a set, the deprecated-key notice, idle
// skip, the event-horizon sites, the guest clock scale and its gates, the thread scheduler default
// and the overlay region. Returns -1 to go on, or the exit status when the start ends here.
int apply_game_config(StartupState& state);
