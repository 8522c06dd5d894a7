// Per-game features the launcher offers for the family's cartridge consoles: the virtual stylus,
// enhanced audio, the solar sensor and HD packs. Each works only where the game record offers it.
#pragma once

#include "launcher/model/launcher_model.h"

extern "C" {

int launcher_model_virtual_stylus_available(const LauncherModel* m);
int launcher_model_virtual_stylus_enabled(const LauncherModel* m);
void launcher_model_toggle_virtual_stylus(LauncherModel* m);
void launcher_model_toggle_msu1(LauncherModel* m);
void launcher_model_set_msu1_dir(LauncherModel* m, const char* dir);
// While offered: writes the image with the game's enhanced-audio IPS patch next to it as
// "<stem>.msu1<extension>" and selects that file.
void launcher_model_apply_msu1_patch(LauncherModel* m);
// Closes the offer for good.
void launcher_model_skip_msu1_patch(LauncherModel* m);
// Spaces and tabs are trimmed at both ends; at most 15 / 7 characters are kept.
void launcher_model_set_solar_zip(LauncherModel* m, const char* text);
void launcher_model_set_solar_country(LauncherModel* m, const char* text);
void launcher_model_set_solar_source(LauncherModel* m, int n);
void launcher_model_set_solar_manual_step(LauncherModel* m, int n);
void launcher_model_set_solar_full_sun(LauncherModel* m, int n);
void launcher_model_toggle_hdpack(LauncherModel* m);
void launcher_model_set_hdpack_dir(LauncherModel* m, const char* dir);
// The size of a battery-save file, -1 when it is missing or unreadable.
long long launcher_native_save_size(const char* path);
// Where the game keeps its battery save for the selected image ("" when it says nothing).
const char* launcher_model_native_save_path(const LauncherModel* m);
// With `zapper_offered`: flip the light gun's mouse / crosshair flag.
void launcher_model_toggle_zapper_mouse(LauncherModel* m);
void launcher_model_toggle_zapper_crosshair(LauncherModel* m);

}  // extern "C"
