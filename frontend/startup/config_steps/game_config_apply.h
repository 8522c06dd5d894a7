// Pushing a loaded game.toml into the subsystems that use it, with the environment overrides.
#pragma once

#include "frontend/startup/startup_state.h"

// Applies the loaded configuration group by group: identity and discs, the runtime table, the
// presentation values, the guest clock, host look, controllers, BIOS choices, the overlay region
// and the overlay worker inputs. Returns -1 to go on, or the exit status when the start ends here.
int apply_game_config(StartupState& state);
