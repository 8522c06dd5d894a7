// The player's ROM patch: choosing, clearing and switching it; shown by the patch status text.
#pragma once

struct LauncherModel;

extern "C" {

void launcher_model_set_rom_patch(LauncherModel* m, const char* path);
void launcher_model_clear_rom_patch(LauncherModel* m);
void launcher_model_toggle_rom_patch(LauncherModel* m);
// Before launch: applies the enabled patch to the verified image into the patch cache, which then
// becomes the image to boot. 0 (with the reason in the patch status) when the launch must wait.
int launcher_model_prepare_rom_patch(LauncherModel* m);

}  // extern "C"
