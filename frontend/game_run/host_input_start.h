// Host input for the run: the hooks host input reaches the front end through, the player's
// devices and bindings at start, and the frame loop's pad services.
#pragma once

#include "frontend/frame_loop/frame_services.h"
#include "frontend/startup/startup_state.h"

// Registers the hooks, reads input.ini and keybinds.ini and opens player 1's devices (not headless).
void start_host_input(const StartupState& state);
// Fills the frame loop's pad, rumble and player entries.
void host_input_fill_services(FrameLoopServices* services);
