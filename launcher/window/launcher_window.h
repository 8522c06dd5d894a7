// Launcher window entry and its small services. The launcher opens its own window and runs its frame
// loop; a stand-in that a caller installs plays the player's part in its place. A window that
// cannot open gives result 2, "go on".
#pragma once

#include <cstddef>

#include "launcher/model/launcher_records.h"

extern "C" {

enum ZorvLauncherResult {
    ZORV_LAUNCHER_PLAY = 0,
    ZORV_LAUNCHER_CLOSED = 1,
    ZORV_LAUNCHER_GO_ON = 2,
    ZORV_LAUNCHER_RELAUNCH = 3,
    ZORV_LAUNCHER_QUIT = 4,
};

// Runs the launcher until the player plays, closes or relaunches; the settings record is read and
// written, the image to start lands in chosen_image. Returns a ZorvLauncherResult.
int zorv_launcher_run_window(const char* window_title, ZorvLauncherCSettings* settings,
                             const ZorvLauncherCGameInfo* game_info, const char* program_folder,
                             const char* disc_path, char* chosen_image, size_t chosen_image_size);
// Copies the program to relaunch after a rebuild; 0 when none is stored or the buffer is unusable.
int zorv_launcher_relaunch_exe(char* buffer, size_t size);
// With non-zero the launcher leaves SDL initialised when its window closes.
void zorv_launcher_set_preserve_sdl(int preserve);
// Drops "--launcher", "--no-launcher" and "--skip-launcher" (up to "--"); gives the last one seen:
// 0 none, 1 show the launcher, 2 skip it.
int zorv_launcher_parse_cli_args(int* argc, char** argv);
// 1 when the launcher is to be skipped for this command-line result and configured skip flag.
int zorv_launcher_cli_should_skip(int cli_result, int configured_skip);

// What plays the player's part in place of the window: it edits the working settings and gives a
// ZorvLauncherResult; null restores "go on".
typedef int (*ZorvLauncherStandIn)(ZorvLauncherCSettings* settings, const ZorvLauncherCGameInfo* game_info,
                                   const char* disc_path, char* chosen_image, size_t chosen_image_size);
// Tests stand in for the window through it.
void zorv_launcher_set_stand_in(ZorvLauncherStandIn stand_in);

}  // extern "C"
