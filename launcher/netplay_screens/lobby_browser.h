// The lobby browser (view 3) over the netplay table: the lobbies of the chosen mode, the players
// online and the server chat. Without a table its body stays empty.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void draw_lobby_browser(LauncherModel* model, const LauncherTheme* theme);
// Forgets what the browser does once per process (the settings read, the blocked list pushed).
// Tests start the browser afresh through it.
void lobby_browser_reset_process(void);
