// The transfer accessory of each controller port: a cartridge ROM and its save plugged into the pad,
// switched on or off, and what the game's inspection says about them.
#pragma once

struct LauncherModel;

extern "C" {

void launcher_model_set_tpak_rom(LauncherModel* m, int player, const char* path);
void launcher_model_set_tpak_save(LauncherModel* m, int player, const char* path);
void launcher_model_clear_tpak(LauncherModel* m, int player);
int launcher_model_tpak_enabled(const LauncherModel* m, int player);
void launcher_model_toggle_tpak(LauncherModel* m, int player);

}  // extern "C"

// Inspects the accessory of every port that has one.
void launcher_transfer_accessory_refresh(LauncherModel* m);
