// Launcher window entry. The launcher proper is not part of this build: a stand-in that a caller
// installs plays the player's part, and without one the window returns "go on".
#pragma once

#include <cstddef>

#include "launcher/launcher_records.h"

extern "C" {

enum ZorvLauncherResult {
    ZORV_LAUNCHER_PLAY = 0,
    ZORV_LAUNCHER_CLOSED = 1,
    ZORV_LAUNCHER_GO_ON = 2,
    ZORV_LAUNCHER_RELAUNCH = 3,
    ZORV_LAUNCHER_QUIT = 4,
};

// Runs the launcher until the player plays, closes or relaunches; the settings record is read and
// written, the picked disc image (if any) lands in chosen_image. Returns a ZorvLauncherResult.
int zorv_launcher_run_window(const char* window_title, ZorvLauncherCSettings* settings,
                             const ZorvLauncherCGameInfo* game_info, const char* program_folder,
                             const char* disc_path, char* chosen_image, size_t chosen_image_size);
// With 1 the launcher leaves SDL initialised when its window closes.
void zorv_launcher_set_preserve_sdl(int preserve);
int zorv_launcher_preserve_sdl(void);

// What plays the player's part in place of the launcher window; null restores "go on".
typedef int (*ZorvLauncherStandIn)(ZorvLauncherCSettings* settings, const ZorvLauncherCGameInfo* game_info,
                                   const char* disc_path, char* chosen_image, size_t chosen_image_size);
void zorv_launcher_set_stand_in(ZorvLauncherStandIn stand_in);

}  // extern "C"
