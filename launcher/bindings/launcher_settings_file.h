// config.ini of the consoles whose product keeps player settings there; inert for every other system.
#pragma once

#include "launcher/model/launcher_records.h"

extern "C" {

// 1 when the game's system keeps its settings in config.ini.
int launcher_settings_supported(const ZorvLauncherCGameInfo* game);
// Reads config.ini into the settings; gives 1 when the file was read, 0 when skipped.
int launcher_settings_load(ZorvLauncherCSettings* settings, const ZorvLauncherCGameInfo* game);
// Writes every key whose value differs between current and baseline.
void launcher_settings_save(const ZorvLauncherCSettings* current, const ZorvLauncherCSettings* baseline,
                            const ZorvLauncherCGameInfo* game);

}  // extern "C"
