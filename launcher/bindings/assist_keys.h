// The PlayStation assist keys: four host shortcuts bound to single keys in config.ini's [KeyMap].
#pragma once

struct LauncherModel;

extern "C" {

// psx profile only, for an action (0 Rewind, 1 SaveStateMenu, 2 Turbo, 3 TurboToggle) below the
// game's assist count: writes the key's SDL name ("None" for 0 or a key without name) as the
// action's [KeyMap] line of the config path the bindings were loaded with (config.ini without one)
// and keeps the key in the model. A line that could not be written sets launcher_binds_assist_unsaved.
void launcher_binds_set_assist_key(LauncherModel* model, int action, int key);
// 1 while the last assist key could not be written to config.ini.
int launcher_binds_assist_unsaved(void);
// Why it was not written ("" when unknown or written), as the file write gave it.
const char* launcher_binds_assist_unsaved_reason(void);

}  // extern "C"
