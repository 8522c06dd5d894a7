// Renderer choice and presentation settings of a game run: the back end the GPU draws through,
// the render scale, the look and the environment's overrides, with their summary lines.
#pragma once

#include "frontend/startup/startup_state.h"

// Fills the presentation state from the settings and game.toml, chooses the back end, initialises
// the GPU and applies the presentation settings. -1 to go on, else main's exit status (a netplay
// profile that refuses the renderer).
int choose_renderer(const StartupState& state);

// Arms precise geometry again when a plugin asked for it during activation.
void rearm_pgxp_for_plugins();
