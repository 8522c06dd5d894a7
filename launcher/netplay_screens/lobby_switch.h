// The shell follows the room: into the Lobby view while this player is in a room, back to the
// lobby browser when the room is gone.
#pragma once

struct LauncherModel;

// Run at the start of every frame; does nothing without a usable netplay table.
void np_follow_lobby(LauncherModel* model);
