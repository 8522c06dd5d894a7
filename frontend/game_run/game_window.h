// The host side of the presentation: the game window and its renderer, audio and controllers, or
// in a headless run nothing (or a hidden OpenGL context for validation); then the vblank presenter.
#pragma once

#include <string>

#include "frontend/startup/startup_state.h"

// Runs after the devices are initialised, with the mounted disc path. -1 to go on, else main's
// exit status (1 after a "video_init" refusal or a failed headless validation).
int open_game_window(const StartupState& state, const std::string& mounted_disc);
// Destroys the present's texture, renderer and window, quits SDL and forgets the screenshots folder.
void close_game_window(void);
