// The game window for the run: the software present's window and renderer, or none when headless.
#pragma once

#include "frontend/startup/startup_state.h"

// Opens the window (not headless) and sets up the software present; false after a "video_init"
// refusal.
bool open_game_window(const StartupState& state);
// Destroys the present's texture, renderer and window and quits SDL.
void close_game_window(void);
