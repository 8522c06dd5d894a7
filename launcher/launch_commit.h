// The launch step PLAY runs once announced: commits the player's choice and asks the window loop
// to hand over. This build has no mod packages to commit, so the commit always succeeds.
#pragma once

struct LauncherModel;

// Sets the exit request to 1 (play); 1 when the game may start.
int launch_play_now(LauncherModel* model);
