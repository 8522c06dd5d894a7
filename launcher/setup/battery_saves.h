// Importing and clearing the game's battery save; the save before either is kept as "<save>.bak".
#pragma once

struct LauncherModel;

extern "C" {

// Replaces the save with a copy of `path`; 1 on success. Any failure leaves the save as it was.
int launcher_model_import_sram(LauncherModel* m, const char* path);
// Removes the save once it is copied to "<save>.bak"; 1 when it was removed.
int launcher_model_clear_sram(LauncherModel* m);

}  // extern "C"
