// The footer of the Lobby view: leaving the room and opening the Lobby Settings and Lobby Mods
// dialogs.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Drawn by the shell with its footer row at (x, y).
void draw_lobby_footer(LauncherModel* model, const LauncherTheme* theme, float x, float y);
